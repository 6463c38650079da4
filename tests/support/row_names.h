// Names for the rows of parameterised tests, made from a row's own description, so that CTest
// lists each row by what it tries (and `ctest -R` can pick it) rather than by its bytes.
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace tarnwick_test {

// "update fails: no install" -> "update_fails_no_install": letters and digits kept, every run of
// other characters one underscore (test names allow nothing else).
inline std::string rowName(const std::string& description)
{
    std::string name;
    for (const unsigned char c : description) {
        if (std::isalnum(c)) name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// A row's place in its table and a description of it, for rows without a name of their own:
// "3_C_a_b_file_tar_gz". The place keeps the names apart where descriptions repeat or are empty.
inline std::string placedRowName(std::size_t index, const std::string& description)
{
    const std::string words = rowName(description);
    return std::to_string(index) + (words.empty() ? "" : "_" + words);
}

// A name generator for INSTANTIATE_TEST_SUITE_P, for rows whose description is their `name`.
struct RowNameOf {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return rowName(info.param.name);
    }
};

}  // namespace tarnwick_test
