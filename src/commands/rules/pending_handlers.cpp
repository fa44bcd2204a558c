/*
 * Each of the five bodies ignores its arguments, which are left unnamed, and passes the full
 * command name to handler_not_built. No request is made and no stream is written here.
 */
#include "commands/rules/rules.h"

#include "commands/pending.h"

namespace tolv {

void rules_list(const cli::RulesListArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("rules list");
}

void rules_show(const cli::RulesShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("rules show");
}

void rules_review(const ApiClient&, bool, Streams&) {
    handler_not_built("rules review");
}

void rules_upsert(const cli::RulesUpsertArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("rules upsert");
}

void rules_delete(const cli::RulesDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("rules delete");
}

}  // namespace tolv
