/*
 * Checks Options, which keeps int values and string values in two separate maps under string keys.
 * A getter returns the caller's default when the key is missing and inserts nothing. A setter
 * inserts or overwrites, and keys must match exactly. getGlobalOptions hands out one shared
 * instance whose values outlive the callers' pointers.
 */
#include <gtest/gtest.h>

#include "model/options.h"

namespace {

TEST(Options, GettersReturnTheCallersDefaultAndInsertNothing) {
    ovo::Options options;
    EXPECT_EQ(options.getInt("output_glb", 0), 0);
    EXPECT_EQ(options.getInt("output_glb", 7), 7);
    EXPECT_EQ(options.getString("vrm_product_title", "none"), "none");
    EXPECT_TRUE(options.intValues.empty());
    EXPECT_TRUE(options.stringValues.empty());
}

// Setting a string never makes the int getter find that key, and the other way round.
TEST(Options, IntAndStringMapsAreSeparate) {
    ovo::Options options;
    options.setString("generator_name", "Tarnwick");
    EXPECT_EQ(options.getInt("generator_name", 5), 5);
    options.setInt("generator_name", 2);
    EXPECT_EQ(options.getString("generator_name", ""), "Tarnwick");
    EXPECT_EQ(options.getInt("generator_name", 5), 2);
}

TEST(Options, SettersOverwriteAndKeysMatchExactly) {
    ovo::Options options;
    options.setInt("recalc_normals", 1);
    options.setInt("recalc_normals", 0);
    EXPECT_EQ(options.getInt("recalc_normals", 9), 0);
    // A key that differs only in case or by a trailing space is a different key, so the default
    // comes back.
    EXPECT_EQ(options.getInt("Recalc_normals", 9), 9);
    EXPECT_EQ(options.getInt("recalc_normals ", 9), 9);
    options.setString("name", "a");
    options.setString("name", "");
    EXPECT_EQ(options.getString("name", "default"), "");
}

// The global store lives for the whole process, so the value set here stays visible to any later
// test in the same run.
TEST(Options, GlobalInstanceIsSharedAndKeepsItsValues) {
    auto first = ovo::Options::getGlobalOptions();
    auto second = ovo::Options::getGlobalOptions();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    first->setInt("options_test_key", 42);
    EXPECT_EQ(second->getInt("options_test_key", 0), 42);
    first.reset();
    second.reset();
    // Dropping every caller's copy does not drop the store.
    EXPECT_EQ(ovo::Options::getGlobalOptions()->getInt("options_test_key", 0), 42);
}

}  // namespace
