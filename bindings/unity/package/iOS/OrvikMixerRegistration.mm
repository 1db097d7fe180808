// Registers the Audio Mixer effects of libAudioPluginOrvik ("Orvik Osc",
// "Orvik Synth") in an iOS player. iOS links native code statically, so the
// engine cannot find UnityGetAudioEffectDefinitions by loading a library:
// the app hands it over before the engine starts, from its app controller.
//
// Not compiled by this project's build: it is compiled into the Xcode
// project the engine generates for iOS, beside libAudioPluginOrvik.a.
#import "UnityAppController.h"

struct UnityAudioEffectDefinition;
typedef int (*OrvikEffectDefinitionsFunction)(struct UnityAudioEffectDefinition*** definitionptr);

extern "C" int UnityGetAudioEffectDefinitions(struct UnityAudioEffectDefinition*** definitionptr);
extern "C" void UnityRegisterAudioPlugin(OrvikEffectDefinitionsFunction getDefinitions);

@interface OrvikMixerAppController : UnityAppController
@end

@implementation OrvikMixerAppController
- (void)preStartUnity
{
    [super preStartUnity];
    UnityRegisterAudioPlugin(UnityGetAudioEffectDefinitions);
}
@end

IMPL_APP_CONTROLLER_SUBCLASS(OrvikMixerAppController)
