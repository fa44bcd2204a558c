// The impact block printed under entity previews and applied results.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/entities/entities.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

// Gives the block as a string by pointing TextOut at a local stream, so no server or command run
// is involved.
std::string entity_impact(const Json& reply) {
    std::ostringstream stream;
    TextOut out(stream, false, 0);
    print_entity_impact(out, reply);
    return stream.str();
}

TEST(ImpactTest, EntityImpactBlock) {
    EXPECT_EQ(entity_impact(Json::parse(R"({"counts": {"mentions": 12, "outgoing_relations": 3,
        "incoming_relations": 1, "labels": 2, "communities": 4}})")),
              "  memories preserved: yes\n"
              "  memory mentions: 12\n"
              "  custom relations: 3 outgoing, 1 incoming\n"
              "  labels: 2\n"
              "  communities: 4\n");
    // Without `counts` the block keeps its five lines and each number reads as 0. The "memories
    // preserved" line does not depend on the reply: neither reply here has a field for it.
    EXPECT_EQ(entity_impact(Json::object()),
              "  memories preserved: yes\n"
              "  memory mentions: 0\n"
              "  custom relations: 0 outgoing, 0 incoming\n"
              "  labels: 0\n"
              "  communities: 0\n");
}

}  // namespace
}  // namespace tolv
