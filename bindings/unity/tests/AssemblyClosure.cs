// Prints, one a line, the file of each assembly named on the command line
// and of every assembly they reference, directly or not, as this runtime
// resolves them.
//
//   mono AssemblyClosure.exe ASSEMBLY...
//
// A program run with `mono --full-aot` needs an ahead-of-time image of each
// of them: the images refer to one another's code, so an image is loaded
// as soon as code that references it is, even when nothing of it runs.
using System;
using System.Collections.Generic;
using System.Reflection;

static class AssemblyClosure
{
    static int Main(string[] args)
    {
        var files = new SortedSet<string>(StringComparer.Ordinal);
        var seen = new HashSet<string>(StringComparer.Ordinal);
        var pending = new Stack<Assembly>();
        foreach (string path in args) {
            Assembly assembly = Assembly.ReflectionOnlyLoadFrom(path);
            seen.Add(assembly.FullName);
            pending.Push(assembly);
        }
        while (pending.Count > 0) {
            Assembly assembly = pending.Pop();
            files.Add(assembly.Location);
            foreach (AssemblyName reference in assembly.GetReferencedAssemblies()) {
                if (!seen.Add(reference.FullName)) continue;
                try {
                    pending.Push(Assembly.ReflectionOnlyLoad(reference.FullName));
                } catch (Exception e) {
                    Console.Error.WriteLine(assembly.GetName().Name + " references " + reference.FullName +
                                            ", which is not installed: " + e.Message);
                    return 1;
                }
            }
        }
        foreach (string file in files) Console.WriteLine(file);
        return 0;
    }
}
