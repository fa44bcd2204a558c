/*
 * Checks the context text for a file parsed as JSON, file name included.
 */
#include "commands/ontology/ontology_files.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(OntologyFilesContextTest, TemplatesWithTheirValues) {
    EXPECT_EQ(context::parsing_file_as_json("onto.json"), "parsing onto.json as JSON");
}

}  // namespace
}  // namespace tolv
