// One factory per algorithm interface: builds the class named by a configuration's
// "algorithm_name" from that configuration.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/utils/export.h"

#include <memory>

namespace ulo::enh {

class Pipeline;
class AudioClassifier;
class Resampler;
class EnhancementAlgorithm;
class AGC;
class AEC;
class ASR;
class Vfi;
class SuperResolution;
class SpeakerRecognitionEngine;
class SpeakerRecognitionVerifier;
class DiarizationEngine;
class ForcedAligner;
class KWS;
class AudioDelayBuffer;
class AudioMixer;
class AudioFilter;
class Effect;
class Codec;
class Profanity;
class Punct;
class Animoji;

#define ENH_DECLARE_FACTORY(Factory, Base)                                  \
    struct ENH_EXPORT Factory {                                             \
        static std::shared_ptr<Base> createAlgorithm(const Config& config); \
    };

ENH_DECLARE_FACTORY(PipelineFactory, Pipeline)
ENH_DECLARE_FACTORY(AudioClassifierFactory, AudioClassifier)
ENH_DECLARE_FACTORY(ResamplerFactory, Resampler)
ENH_DECLARE_FACTORY(EnhancementFactory, EnhancementAlgorithm)
ENH_DECLARE_FACTORY(AGCFactory, AGC)
ENH_DECLARE_FACTORY(AECFactory, AEC)
ENH_DECLARE_FACTORY(ASRFactory, ASR)
ENH_DECLARE_FACTORY(VfiFactory, Vfi)
ENH_DECLARE_FACTORY(SuperResolutionFactory, SuperResolution)
ENH_DECLARE_FACTORY(SpeakerRecognitionEngineFactory, SpeakerRecognitionEngine)
ENH_DECLARE_FACTORY(SpeakerRecognitionVerifierFactory, SpeakerRecognitionVerifier)
ENH_DECLARE_FACTORY(DiarizationEngineFactory, DiarizationEngine)
ENH_DECLARE_FACTORY(ForcedAlignerFactory, ForcedAligner)
ENH_DECLARE_FACTORY(KWSFactory, KWS)
ENH_DECLARE_FACTORY(AudioDelayBufferFactory, AudioDelayBuffer)
ENH_DECLARE_FACTORY(AudioMixerFactory, AudioMixer)
ENH_DECLARE_FACTORY(AudioFilterFactory, AudioFilter)
ENH_DECLARE_FACTORY(EffectFactory, Effect)
ENH_DECLARE_FACTORY(CodecFactory, Codec)
ENH_DECLARE_FACTORY(ProfanityFactory, Profanity)
ENH_DECLARE_FACTORY(PunctFactory, Punct)
ENH_DECLARE_FACTORY(AnimojiFactory, Animoji)

#undef ENH_DECLARE_FACTORY

}  // namespace ulo::enh
