#pragma once
#include <string>
#include <vector>

// Keeps the labels of the open groups and turns a control's label into its
// parameter path: "/" + group labels + label, joined by "/", with every
// space replaced by "_". Every receiver that needs paths derives from it, so
// one control has the same path in all of them.
//
// Labels are used byte for byte: empty labels give empty segments ("//x"),
// and labels holding slashes can make two different trees collide on one
// path; receivers then treat them as one path.
class PathBuilder {
public:
    PathBuilder() = default;
    virtual ~PathBuilder() = default;

    // The path of a control labelled `label` under the groups open now.
    std::string buildPath(const std::string& label) const;

protected:
    // Label-stack maintenance shared by every path-building receiver:
    // call pushLabel from each open*Box and popLabel from closeBox.
    // A null group label, which no well-formed walk gives, is taken as the
    // empty label here, once for every receiver. Returns the label as
    // pushed, for receivers that also write it out.
    const std::string& pushLabel(const char* label) { return fControlsLevel.emplace_back(label ? label : ""); }
    void popLabel()
    {
        // A closeBox without an open group never comes from a well-formed
        // walk; ignoring it keeps the stack from going below empty.
        if (!fControlsLevel.empty()) fControlsLevel.pop_back();
    }

    // Outermost group first, innermost last.
    std::vector<std::string> fControlsLevel;
};
