#ifndef ORVIK_PLUGIN_H
#define ORVIK_PLUGIN_H
/* Public C interface of libOrvikPlugin_osc.so. Plain C99 and C++. */

#if defined(_WIN32)
#define ORVIK_EXPORT __declspec(dllexport)
#else
#define ORVIK_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The oscillator's sine-table generator, opaque to callers. */
typedef struct mydspSIG0 mydspSIG0;

/* A new generator with both state words 0. Any thread. */
ORVIK_EXPORT mydspSIG0* newmydspSIG0(void);
/* Deletes a generator; NULL is ignored. Any thread. */
ORVIK_EXPORT void deletemydspSIG0(mydspSIG0* generator);

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_PLUGIN_H */
