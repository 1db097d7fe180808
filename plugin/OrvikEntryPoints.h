#ifndef ORVIK_ENTRY_POINTS_H
#define ORVIK_ENTRY_POINTS_H
/*
 * The one list of the functions libOrvikPlugin_osc exports, in the order
 * plugin/OrvikPlugin.h declares them (with what each does and where it may
 * be called from). ORVIK_ENTRY_POINTS(X) expands X(symbol, member) once
 * per function: `symbol` is its exported name, `member` a short name for a
 * field that holds it (the render tool's resolved functions).
 *
 * Everything that names every entry point reads this list: the build
 * writes the library's export lists from it (the version script, the
 * Windows module-definition file and the macOS exported-symbols file; it
 * reads the X(...) lines below, so keep one per line), and the noexcept
 * check, the locale suite and the render tool's resolver expand it. A new
 * entry point is its declaration in OrvikPlugin.h, its definition and its
 * line here.
 */

#define ORVIK_ENTRY_POINTS(X)                                                                                          \
    X(Orvik_contextNew, contextNew)                                                                                    \
    X(Orvik_contextInit, contextInit)                                                                                  \
    X(Orvik_process, process)                                                                                          \
    X(Orvik_delete, destroy)                                                                                           \
    X(Orvik_getSampleRate, getSampleRate)                                                                              \
    X(Orvik_getNumInputChannels, getNumInputChannels)                                                                  \
    X(Orvik_getNumOutputChannels, getNumOutputChannels)                                                                \
    X(Orvik_setParameterValue, setParameterValue)                                                                      \
    X(Orvik_getParameterValue, getParameterValue)                                                                      \
    X(Orvik_getParamMin, getParamMin)                                                                                  \
    X(Orvik_getParamMax, getParamMax)                                                                                  \
    X(Orvik_keyOn, keyOn)                                                                                              \
    X(Orvik_keyOff, keyOff)                                                                                            \
    X(Orvik_ctrlChange, ctrlChange)                                                                                    \
    X(Orvik_allNotesOff, allNotesOff)                                                                                  \
    X(Orvik_setMessagesEnabled, setMessagesEnabled)                                                                    \
    X(Orvik_setReleaseTime, setReleaseTime)                                                                            \
    X(Orvik_setVelocityGain, setVelocityGain)                                                                          \
    X(Orvik_setSustainPedal, setSustainPedal)                                                                          \
    X(Orvik_pitchWheel, pitchWheel)                                                                                    \
    X(Orvik_setPitchBendRange, setPitchBendRange)                                                                      \
    X(Orvik_getParamCount, getParamCount)                                                                              \
    X(Orvik_getParamIndex, getParamIndex)                                                                              \
    X(Orvik_getParamPath, getParamPath)                                                                                \
    X(Orvik_getParamLabel, getParamLabel)                                                                              \
    X(Orvik_getParamInit, getParamInit)                                                                                \
    X(Orvik_getParamMetadata, getParamMetadata)                                                                        \
    X(Orvik_version, version)                                                                                          \
    X(newmydspSIG0, newTableGenerator)                                                                                 \
    X(deletemydspSIG0, deleteTableGenerator)

#endif /* ORVIK_ENTRY_POINTS_H */
