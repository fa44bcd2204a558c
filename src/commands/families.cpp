/*
 * Gathers the command families into one array of pointers, which `all_families` hands to the
 * caller. The family objects are defined elsewhere and only declared here, so the linker joins
 * each name to its definition. Adding a family takes a declaration and an entry in the array.
 */
#include "commands/families.h"

namespace tolv {

// The names and the const type must match the definitions, which need external linkage; a family
// listed below without one fails at link time.
extern const cli::Family memories_family;
extern const cli::Family threads_family;
extern const cli::Family fs_family;
extern const cli::Family resources_family;
extern const cli::Family status_family;
extern const cli::Family stats_family;
extern const cli::Family key_family;
extern const cli::Family config_family;
extern const cli::Family connect_family;
extern const cli::Family doctor_family;
extern const cli::Family working_memory_family;
extern const cli::Family context_family;
extern const cli::Family library_family;
extern const cli::Family communities_family;
extern const cli::Family wiki_family;
extern const cli::Family graph_family;
extern const cli::Family entities_family;
extern const cli::Family labels_family;
extern const cli::Family feed_family;
extern const cli::Family ask_family;
extern const cli::Family spaces_family;
extern const cli::Family plugins_family;
extern const cli::Family models_family;
extern const cli::Family export_family;
extern const cli::Family import_family;
extern const cli::Family skills_family;
extern const cli::Family schedules_family;
extern const cli::Family tasks_family;
extern const cli::Family agents_family;
extern const cli::Family rules_family;
extern const cli::Family ontology_family;
extern const cli::Family team_family;
extern const cli::Family tui_family;
extern const cli::Family serve_family;

namespace {

// The order of the entries is the order users see, so a new family goes where it should appear in
// help. Storing addresses avoids copying the families and does not depend on which of them is
// initialized first.
const cli::Family* const families[] = {
    &memories_family,
    &threads_family,
    &fs_family,
    &resources_family,
    &status_family,
    &stats_family,
    &key_family,
    &config_family,
    &connect_family,
    &doctor_family,
    &working_memory_family,
    &context_family,
    &library_family,
    &communities_family,
    &wiki_family,
    &graph_family,
    &entities_family,
    &labels_family,
    &feed_family,
    &ask_family,
    &spaces_family,
    &plugins_family,
    &models_family,
    &export_family,
    &import_family,
    &skills_family,
    &schedules_family,
    &tasks_family,
    &agents_family,
    &rules_family,
    &ontology_family,
    &team_family,
    &tui_family,
    &serve_family,
};

}  // namespace

// The array has static storage, so a result that refers to it stays valid for the whole run.
cli::Families all_families() {
    return families;
}

}  // namespace tolv
