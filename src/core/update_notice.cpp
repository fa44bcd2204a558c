#include "core/update_notice.h"

namespace tolv {

// The check itself comes with the integrations work; until then there is nothing to announce.
void maybe_print_update_notice(Streams&, const Env&, bool, bool) {}

}  // namespace tolv
