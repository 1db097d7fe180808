// One warning per cause and owner (a component, the mixer's calls), so that
// every false return and every surprise has a reason a developer can find
// in the Console, without a flood of the same line.
//
// Warnings are written from the main thread only: a cause met on another
// thread (a script's worker, the audio thread) is noted there without
// allocating and told at the owner's next main-thread moment (the
// component's Update, the next call made from the main thread).
using System;
using System.Threading;
using UnityEngine;

namespace Orvik
{
    internal sealed class OrvikWarnings
    {
        // The thread the engine's messages come on; 0 until one has come.
        static int mainThread;

        readonly string owner;
        readonly Func<int, string, float, string> describe;
        readonly string[] subjects;
        readonly float[] values;
        int told, pending;

        // `describe(cause, subject, value)` words a cause's warning; causes
        // are 0 .. causeCount - 1, at most 32.
        public OrvikWarnings(string owner, int causeCount, Func<int, string, float, string> describe)
        {
            this.owner = owner;
            this.describe = describe;
            subjects = new string[causeCount];
            values = new float[causeCount];
        }

        // Called from the engine's messages, which come on the main thread.
        public static void OnMainThread()
        {
            Volatile.Write(ref mainThread, Thread.CurrentThread.ManagedThreadId);
        }

        // Before any engine message has come, the caller is taken to be on
        // the main thread: nothing else has run yet.
        public static bool IsMainThread
        {
            get {
                int main = Volatile.Read(ref mainThread);
                return main == 0 || main == Thread.CurrentThread.ManagedThreadId;
            }
        }

        // Tells the cause once: now on the main thread, else later.
        public void Tell(int cause, string subject = null, float value = 0f)
        {
            if ((Volatile.Read(ref told) & (1 << cause)) != 0) return;
            if (!IsMainThread) {
                TellLater(cause, subject, value);
                return;
            }
            Flush();
            Log(cause, subject, value);
        }

        // Notes the cause for the main thread; allocates nothing, so that
        // the audio thread may call it.
        public void TellLater(int cause, string subject = null, float value = 0f)
        {
            if ((Volatile.Read(ref told) & (1 << cause)) != 0) return;
            Volatile.Write(ref subjects[cause], subject);
            Volatile.Write(ref values[cause], value);
            SetBit(ref pending, cause);
        }

        // Main thread: what other threads noted.
        public void Flush()
        {
            int causes = Interlocked.Exchange(ref pending, 0);
            for (int cause = 0; causes != 0; ++cause, causes >>= 1) {
                if ((causes & 1) != 0) Log(cause, Volatile.Read(ref subjects[cause]), Volatile.Read(ref values[cause]));
            }
        }

        // Whether the cause was told already.
        public bool WasTold(int cause) { return (Volatile.Read(ref told) & (1 << cause)) != 0; }

        void Log(int cause, string subject, float value)
        {
            if (SetBit(ref told, cause)) Debug.LogWarning(owner + ": " + describe(cause, subject, value));
        }

        // Whether the bit was newly set.
        static bool SetBit(ref int bits, int bit)
        {
            while (true) {
                int old = Volatile.Read(ref bits);
                if ((old & (1 << bit)) != 0) return false;
                if (Interlocked.CompareExchange(ref bits, old | (1 << bit), old) == old) return true;
            }
        }
    }
}
