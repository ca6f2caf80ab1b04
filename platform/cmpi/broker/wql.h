#pragma once
// The query subset the broker understands:
//   SELECT * | prop[, prop...] FROM class [WHERE condition]
// where a condition joins comparisons (=, <>, !=, <, >, <=, >=) of properties and literals
// (strings, numbers, TRUE/FALSE, NULL) and IS [NOT] NULL tests with AND, OR, NOT and brackets.
#include <cmpidt.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cmpibroker::wql {

struct Operand {
  enum class Kind { Property, String, Integer, Real, Boolean, Null } kind = Kind::Null;
  std::string text;  // property name or string literal
  __int128 integer = 0;
  double real = 0;
  bool boolean = false;
};

struct Expr {
  enum class Kind { And, Or, Not, Compare, IsNull, IsNotNull } kind = Kind::Compare;
  CMPIPredOp op = CMPI_PredOp_Equals;
  Operand lhs, rhs;
  std::unique_ptr<Expr> left, right;  // And/Or use both, Not uses left
};

struct Query {
  std::string className;
  std::vector<std::string> properties;  // empty for SELECT *
  std::unique_ptr<Expr> where;          // null when there is no WHERE
};

// Parses a query; on failure returns nullopt and sets `error` to a short reason.
std::optional<Query> Parse(const std::string& text, std::string* error);

enum class Truth { False, True, Unknown };

// Looks a property up by name; nullopt when the instance has no such property.
using Lookup = std::function<std::optional<CMPIData>(const std::string& name)>;

// Three-valued evaluation: comparisons with a null or missing value are Unknown, and a query
// selects an instance only when its condition is True.
Truth Evaluate(const Expr& expr, const Lookup& lookup);
bool Matches(const Query& query, const Lookup& lookup);

}  // namespace cmpibroker::wql
