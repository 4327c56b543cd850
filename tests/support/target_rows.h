// Every row of a table crossed with every target, for parametrised tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "targets/runtime_target.h"

namespace test {

template <class Row>
struct TargetRow {
  NamedTarget target;
  Row row;
};

template <class Row>
void PrintTo(const TargetRow<Row>& r, std::ostream* os) {
  *os << r.target.name << ": " << r.row.label;
}

template <class Row>
std::vector<TargetRow<Row>> cross(const std::vector<Row>& rows) {
  std::vector<TargetRow<Row>> out;
  for (const NamedTarget& t : runtime_targets())
    for (const Row& r : rows) out.push_back({t, r});
  return out;
}

// target_index_label, the label's other characters made "_".
template <class Row>
std::string row_name(const testing::TestParamInfo<TargetRow<Row>>& info) {
  std::string name = info.param.target.name + "_" + std::to_string(info.index) + "_";
  for (char c : info.param.row.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace test
