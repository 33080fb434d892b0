#include "enhancement/enh/modules/aec/aec_queue.h"

namespace ulo::enh {

template class AECQueue<short>;
template class AECQueue<float>;

}  // namespace ulo::enh
