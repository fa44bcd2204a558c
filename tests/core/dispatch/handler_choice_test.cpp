// Which handler the dispatcher runs for a command path, defaults of the families that have one
// included. Until a handler is built, its command fails naming the command that runs: the path as
// typed, or the default verb a family runs without one.
#include <gtest/gtest.h>

#include "support/not_built.h"

namespace tolv {
namespace {

TEST(DispatchHandlerChoiceTest, EachPathReachesItsHandler) {
    test::expect_not_built({
        // Defaults of the families whose subcommand is optional.
        {{"library"}, "library list"},
        {{"sources"}, "library list"},
        {{"communities"}, "communities list"},
        {{"communities", "--limit", "5"}, "communities list"},
        {{"feed"}, "feed"},
        {{"spaces"}, "spaces list"},
        {{"agents"}, "agents list"},
        {{"models"}, "models status"},
        {{"rules"}, "rules list"},
        {{"ontology"}, "ontology show"},
        {{"plugins"}, "plugins check"},
        {{"plugins", "check"}, "plugins check"},
        {{"config", "provider", "purpose"}, "config provider list"},
        {{"config", "client"}, "config client"},
        // Handlers shared by several paths.
        {{"spaces", "enable"}, "spaces enable"},
        {{"spaces", "disable"}, "spaces disable"},
        {{"skills", "activate"}, "skills activate"},
        {{"skills", "archive"}, "skills archive"},
        {{"skills", "eval-case", "delete"}, "skills eval-case delete"},
        {{"config", "get-url"}, "config get-url"},
        {{"config", "set", "--url", "http://x"}, "config set"},
        {{"config", "client", "clear"}, "config client clear"},
        {{"config", "mcp", "show"}, "config mcp show"},
        {{"config", "access"}, "config access"},
        {{"config", "settings", "set", "k", "v"}, "config settings set"},
        {{"config", "provider", "purpose", "set", "agents"}, "config provider purpose set"},
        {{"config", "restore", "file.json", "-f"}, "config restore"},
        // One of each of the remaining shapes.
        {{"c", "list"}, "communities list"},
        {{"feed", "inbox"}, "feed inbox"},
        {{"fs", "capabilities"}, "fs capabilities"},
        {{"resources", "get", "vantorelorvane://x"}, "resources get"},
        {{"status"}, "status"},
        {{"stats"}, "stats"},
        {{"connect"}, "connect"},
        {{"doctor"}, "doctor"},
        {{"ask", "why"}, "ask"},
        {{"models", "reindex"}, "models reindex"},
        {{"export", "out"}, "export"},
        {{"import", "in"}, "import"},
        {{"tasks"}, "tasks"},
        {{"rules", "review"}, "rules review"},
        {{"ontology", "curator"}, "ontology curator"},
        {{"team", "whoami"}, "team whoami"},
        {{"entities", "delete", "e1"}, "entities delete"},
        {{"graph", "evolves", "m1"}, "graph evolves"},
        {{"wiki", "topics"}, "wiki topics"},
        {{"t", "move", "T1", "--to-space-id", "S1"}, "threads move"},
        {{"tui"}, "tui"},
    });
}

}  // namespace
}  // namespace tolv
