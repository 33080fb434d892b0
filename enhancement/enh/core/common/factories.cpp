#include "enhancement/enh/core/common/factories.h"

#include "enhancement/enh/core/common/registry.h"

namespace ulo::enh {

#define ENH_DEFINE_FACTORY(Factory, Base) \
    std::shared_ptr<Base> Factory::createAlgorithm(const Config& config) { return createFromConfig<Base>(config); }

ENH_DEFINE_FACTORY(PipelineFactory, Pipeline)
ENH_DEFINE_FACTORY(AudioClassifierFactory, AudioClassifier)
ENH_DEFINE_FACTORY(ResamplerFactory, Resampler)
ENH_DEFINE_FACTORY(EnhancementFactory, EnhancementAlgorithm)
ENH_DEFINE_FACTORY(AGCFactory, AGC)
ENH_DEFINE_FACTORY(AECFactory, AEC)
ENH_DEFINE_FACTORY(ASRFactory, ASR)
ENH_DEFINE_FACTORY(VfiFactory, Vfi)
ENH_DEFINE_FACTORY(SuperResolutionFactory, SuperResolution)
ENH_DEFINE_FACTORY(SpeakerRecognitionEngineFactory, SpeakerRecognitionEngine)
ENH_DEFINE_FACTORY(SpeakerRecognitionVerifierFactory, SpeakerRecognitionVerifier)
ENH_DEFINE_FACTORY(DiarizationEngineFactory, DiarizationEngine)
ENH_DEFINE_FACTORY(ForcedAlignerFactory, ForcedAligner)
ENH_DEFINE_FACTORY(KWSFactory, KWS)
ENH_DEFINE_FACTORY(AudioDelayBufferFactory, AudioDelayBuffer)
ENH_DEFINE_FACTORY(AudioMixerFactory, AudioMixer)
ENH_DEFINE_FACTORY(AudioFilterFactory, AudioFilter)
ENH_DEFINE_FACTORY(EffectFactory, Effect)
ENH_DEFINE_FACTORY(CodecFactory, Codec)
ENH_DEFINE_FACTORY(ProfanityFactory, Profanity)
ENH_DEFINE_FACTORY(PunctFactory, Punct)
ENH_DEFINE_FACTORY(AnimojiFactory, Animoji)

#undef ENH_DEFINE_FACTORY

}  // namespace ulo::enh
