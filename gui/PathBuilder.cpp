/*
 * Derives a control's path from the open groups: label "Cut off" inside group "My Synth" gives
 * "/My_Synth/Cut_off".
 */
#include "gui/PathBuilder.h"

#include <algorithm>

std::string PathBuilder::buildPath(const std::string& label) const
{
    std::string path = "/";
    for (const std::string& group : fControlsLevel) {
        path += group;
        path += '/';
    }
    path += label;
    std::replace(path.begin(), path.end(), ' ', '_');
    return path;
}
