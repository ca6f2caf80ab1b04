/*
 * Parses a query into a tree and evaluates that tree with three-valued logic. The Lexer cuts the
 * text into tokens; the Parser works by recursive descent with one current token, using a method
 * for each level of precedence, and builds Expr nodes. Evaluate walks the tree and asks the
 * caller's lookup for property values when it needs them. Both sides of a comparison become
 * Scalars, so CompareScalars handles a few kinds instead of the many CMPI types. Parsing stops at
 * the first error, and that message is the one reported.
 */
#include "platform/cmpi/broker/wql.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>

#include "platform/cmpi/broker/datetime_text.h"
#include "platform/cmpi/broker/objects.h"

namespace cmpibroker::wql {
namespace {

constexpr int kMaxDepth = 64;  // nesting bound keeps hostile queries off the stack's end

struct Token {
  enum class Kind { End, Ident, String, Number, Symbol } kind = Kind::End;
  std::string text;
};

class Lexer {
 public:
  explicit Lexer(const std::string& text) : s_(text) {}

  // Returns false only for an unterminated string or a character that starts no token. The end of
  // the text is a normal End token, and asking again gives End again.
  bool Next(Token& tok, std::string* error) {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    tok = Token{};
    if (pos_ >= s_.size()) return true;
    const char c = s_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() &&
             (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
        ++pos_;
      tok = {Token::Kind::Ident, s_.substr(start, pos_ - start)};
      return true;
    }
    // A sign joins the number only when a digit or point follows directly: -5 is one token, while
    // a minus followed by a space is an error.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        ((c == '-' || c == '+' || c == '.') && pos_ + 1 < s_.size() &&
         (std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])) || s_[pos_ + 1] == '.'))) {
      size_t start = pos_++;
      // Letters are taken too, so hex digits and exponents stay whole and 12abc becomes one bad
      // number, not 12 followed by a name. A later sign is taken only after e, as in 1e-5.
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) ||
                                  s_[pos_] == '.' ||
                                  ((s_[pos_] == '-' || s_[pos_] == '+') &&
                                   (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
        ++pos_;
      tok = {Token::Kind::Number, s_.substr(start, pos_ - start)};
      return true;
    }
    if (c == '\'' || c == '"') {
      std::string text;
      for (++pos_; pos_ < s_.size() && s_[pos_] != c; ++pos_) {
        // A backslash makes the next character literal, so an escaped quote does not close the
        // string. There are no control escapes: a backslash before n gives a plain n.
        if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
        text += s_[pos_];
      }
      if (pos_ >= s_.size()) return Fail(error, "unterminated string");
      ++pos_;
      tok = {Token::Kind::String, text};
      return true;
    }
    // Two-character symbols must come before their one-character prefixes, or <= would be read as
    // < and then =.
    static const char* const kSymbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">",
                                           "(",  ")",  ",",  "*",  ";"};
    for (const char* sym : kSymbols) {
      const size_t n = strlen(sym);
      if (s_.compare(pos_, n, sym) == 0) {
        pos_ += n;
        tok = {Token::Kind::Symbol, sym};
        return true;
      }
    }
    return Fail(error, std::string("unexpected character '") + c + "'");
  }

  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }

 private:
  // Only a reference is held, so the query text must outlive the lexer.
  const std::string& s_;
  size_t pos_ = 0;
};

class Parser {
 public:
  Parser(const std::string& text, std::string* error) : lex_(text), error_(error) {}

  // On entry to each parse step tok_ is the first token not yet consumed, and on success the step
  // leaves it on the token after its own part.
  std::optional<Query> Run() {
    Query q;
    if (!Advance() || !Keyword("SELECT")) return Fail("expected SELECT");
    if (!Advance()) return std::nullopt;
    if (Symbol("*")) {
      if (!Advance()) return std::nullopt;
    } else {
      do {
        // Refusing reserved words here is what makes a dangling comma an error: in SELECT a, FROM
        // c the word FROM cannot pass as a property.
        if (tok_.kind != Token::Kind::Ident || IsReserved(tok_.text))
          return Fail("expected a property name");
        q.properties.push_back(tok_.text);
        if (!Advance()) return std::nullopt;
      } while (Symbol(",") && Advance());
      // The loop ends either because no comma follows or because the lexer failed after one; the
      // flag tells the two apart.
      if (!error_ok_) return std::nullopt;
    }
    if (!Keyword("FROM") || !Advance()) return Fail("expected FROM");
    if (tok_.kind != Token::Kind::Ident || IsReserved(tok_.text))
      return Fail("expected a class name");
    q.className = tok_.text;
    if (!Advance()) return std::nullopt;
    if (Keyword("WHERE")) {
      if (!Advance()) return std::nullopt;
      q.where = ParseOr(0);
      if (!q.where) return std::nullopt;
    }
    if (Symbol(";") && !Advance()) return std::nullopt;
    // Anything left after the condition and one optional semicolon is an error, so a query with a
    // valid start but trailing text is not accepted.
    if (tok_.kind != Token::Kind::End) return Fail("unexpected '" + tok_.text + "'");
    return q;
  }

 private:
  bool Advance() {
    error_ok_ = lex_.Next(tok_, error_);
    return error_ok_;
  }
  // Keywords match in any case, but only as identifiers; the quoted string 'AND' is never taken
  // for one.
  bool Keyword(const char* kw) const {
    return tok_.kind == Token::Kind::Ident && strcasecmp(tok_.text.c_str(), kw) == 0;
  }
  bool Symbol(const char* sym) const {
    return tok_.kind == Token::Kind::Symbol && tok_.text == sym;
  }
  static bool IsReserved(const std::string& word) {
    static const char* const kWords[] = {"SELECT", "FROM", "WHERE", "AND", "OR",
                                         "NOT",    "IS",   "NULL",  "TRUE", "FALSE"};
    for (const char* w : kWords)
      if (strcasecmp(word.c_str(), w) == 0) return true;
    return false;
  }
  std::nullopt_t Fail(const std::string& why) {
    // Keeps the first message. When Advance has failed, the lexer's reason, such as an
    // unterminated string, is not replaced by a vaguer "expected FROM".
    if (error_ok_ && error_) *error_ = why;
    error_ok_ = false;
    return std::nullopt;
  }
  std::unique_ptr<Expr> FailExpr(const std::string& why) {
    Fail(why);
    return nullptr;
  }

  std::unique_ptr<Expr> Join(Expr::Kind kind, std::unique_ptr<Expr> l, std::unique_ptr<Expr> r) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->left = std::move(l);
    e->right = std::move(r);
    return e;
  }

  // OR binds loosest because its operands are whole AND chains: a = 1 OR b = 2 AND c = 3 groups as
  // a = 1 OR (b = 2 AND c = 3). Depth is passed on unchanged, since terms side by side do not
  // nest.
  std::unique_ptr<Expr> ParseOr(int depth) {
    auto left = ParseAnd(depth);
    while (left && Keyword("OR")) {
      if (!Advance()) return nullptr;
      auto right = ParseAnd(depth);
      if (!right) return nullptr;
      // The tree so far becomes the left child, so chains group from the left and are evaluated in
      // written order.
      left = Join(Expr::Kind::Or, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<Expr> ParseAnd(int depth) {
    auto left = ParseNot(depth);
    while (left && Keyword("AND")) {
      if (!Advance()) return nullptr;
      auto right = ParseNot(depth);
      if (!right) return nullptr;
      left = Join(Expr::Kind::And, std::move(left), std::move(right));
    }
    return left;
  }

  // NOT takes only the next term: NOT a = 1 AND b = 2 means (NOT a = 1) AND b = 2.
  std::unique_ptr<Expr> ParseNot(int depth) {
    // Depth grows with each NOT and each bracket. Starting from 0, 64 nested brackets pass and the
    // 65th fails.
    if (depth > kMaxDepth) return FailExpr("condition nested too deeply");
    if (Keyword("NOT")) {
      if (!Advance()) return nullptr;
      auto inner = ParseNot(depth + 1);
      if (!inner) return nullptr;
      return Join(Expr::Kind::Not, std::move(inner), nullptr);
    }
    if (Symbol("(")) {
      if (!Advance()) return nullptr;
      auto inner = ParseOr(depth + 1);
      if (!inner) return nullptr;
      if (!Symbol(")")) return FailExpr("expected ')'");
      if (!Advance()) return nullptr;
      return inner;
    }
    return ParseComparison();
  }

  // A lone operand is not a condition, so WHERE TRUE fails for lack of an operator. For the IS
  // forms rhs keeps its default and is not evaluated.
  std::unique_ptr<Expr> ParseComparison() {
    auto e = std::make_unique<Expr>();
    if (!ParseOperand(e->lhs)) return nullptr;
    if (Keyword("IS")) {
      if (!Advance()) return nullptr;
      e->kind = Expr::Kind::IsNull;
      if (Keyword("NOT")) {
        e->kind = Expr::Kind::IsNotNull;
        if (!Advance()) return nullptr;
      }
      if (!Keyword("NULL")) return FailExpr("expected NULL after IS");
      if (!Advance()) return nullptr;
      return e;
    }
    static const struct {
      const char* sym;
      CMPIPredOp op;
    } kOps[] = {{"=", CMPI_PredOp_Equals},         {"<>", CMPI_PredOp_NotEquals},
                {"!=", CMPI_PredOp_NotEquals},     {"<", CMPI_PredOp_LessThan},
                {">", CMPI_PredOp_GreaterThan},    {"<=", CMPI_PredOp_LessThanOrEquals},
                {">=", CMPI_PredOp_GreaterThanOrEquals}};
    bool found = false;
    for (const auto& o : kOps)
      if (Symbol(o.sym)) {
        e->op = o.op;
        found = true;
      }
    if (!found) return FailExpr("expected a comparison operator");
    if (!Advance() || !ParseOperand(e->rhs)) return nullptr;
    return e;
  }

  bool ParseOperand(Operand& out) {
    switch (tok_.kind) {
      case Token::Kind::Ident:
        if (strcasecmp(tok_.text.c_str(), "TRUE") == 0 ||
            strcasecmp(tok_.text.c_str(), "FALSE") == 0) {
          out.kind = Operand::Kind::Boolean;
          out.boolean = strcasecmp(tok_.text.c_str(), "TRUE") == 0;
        } else if (strcasecmp(tok_.text.c_str(), "NULL") == 0) {
          // NULL is accepted as an operand, but a comparison with it is Unknown; only the IS forms
          // can test for null.
          out.kind = Operand::Kind::Null;
        } else if (IsReserved(tok_.text)) {
          Fail("unexpected '" + tok_.text + "'");
          return false;
        } else {
          out.kind = Operand::Kind::Property;
          out.text = tok_.text;
        }
        break;
      case Token::Kind::String:
        out.kind = Operand::Kind::String;
        out.text = tok_.text;
        break;
      case Token::Kind::Number:
        if (!ParseNumber(tok_.text, out)) {
          Fail("bad number '" + tok_.text + "'");
          return false;
        }
        break;
      default:
        Fail(tok_.kind == Token::Kind::End ? "unexpected end of query"
                                           : "unexpected '" + tok_.text + "'");
        return false;
    }
    // Moves past the operand, so a lexer error in the following token also makes this operand
    // fail.
    return Advance();
  }

  static bool ParseNumber(const std::string& text, Operand& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    // The sign is kept apart so that the magnitude can use all 64 unsigned bits; the 128-bit
    // result then holds any such value with either sign.
    const bool negative = *s == '-';
    const char* digits = (*s == '-' || *s == '+') ? s + 1 : s;
    // Hex must be recognised before looking for an exponent, because 0x1E contains an E yet is the
    // integer 30.
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex || text.find_first_of(".eE") == std::string::npos) {
      errno = 0;
      // Leading zeros are decimal, not octal.
      const unsigned long long magnitude = strtoull(digits, &end, hex ? 16 : 10);
      // Rejects overflow, leftover characters and missing digits. strtoull accepts a sign of its
      // own, so a second one is refused here.
      if (errno != 0 || *end != '\0' || end == digits || *digits == '-' || *digits == '+')
        return false;
      out.kind = Operand::Kind::Integer;
      out.integer = negative ? -static_cast<__int128>(magnitude) : magnitude;
      return true;
    }
    errno = 0;
    out.real = strtod(s, &end);
    // A literal too large for a double, such as 1e999, is an error and does not become infinity.
    if (*end != '\0' || end == s || errno != 0 || !std::isfinite(out.real)) return false;
    out.kind = Operand::Kind::Real;
    return true;
  }

  Lexer lex_;
  std::string* error_;
  Token tok_;
  bool error_ok_ = true;
};

// A comparable form of one side of a comparison.
struct Scalar {
  enum class Kind { Null, Integer, Real, String, Boolean, DateTime, Other } kind = Kind::Null;
  // Wide enough for the full uint64 and sint64 ranges, so signed and unsigned values compare
  // exactly: -1 is below the largest uint64.
  __int128 integer = 0;
  double real = 0;
  std::string text;
  bool boolean = false;
  DateTimeValue dt;
};

Scalar FromData(const CMPIData& d) {
  Scalar s;
  // Must come before the switch, because a null value has no string or date-time object to read.
  if (d.state & (CMPI_nullValue | CMPI_notFound)) return s;
  if (d.type & CMPI_ARRAY) {
    // Other is not Null: an array satisfies IS NOT NULL, but comparing it with anything non-null
    // gives Unknown.
    s.kind = Scalar::Kind::Other;
    return s;
  }
  using K = Scalar::Kind;
  switch (d.type) {
    case CMPI_boolean: s.kind = K::Boolean; s.boolean = d.value.boolean != 0; break;
    case CMPI_char16: s.kind = K::Integer; s.integer = d.value.char16; break;
    case CMPI_uint8: s.kind = K::Integer; s.integer = d.value.uint8; break;
    case CMPI_uint16: s.kind = K::Integer; s.integer = d.value.uint16; break;
    case CMPI_uint32: s.kind = K::Integer; s.integer = d.value.uint32; break;
    case CMPI_uint64: s.kind = K::Integer; s.integer = d.value.uint64; break;
    case CMPI_sint8: s.kind = K::Integer; s.integer = d.value.sint8; break;
    case CMPI_sint16: s.kind = K::Integer; s.integer = d.value.sint16; break;
    case CMPI_sint32: s.kind = K::Integer; s.integer = d.value.sint32; break;
    case CMPI_sint64: s.kind = K::Integer; s.integer = d.value.sint64; break;
    case CMPI_real32: s.kind = K::Real; s.real = d.value.real32; break;
    case CMPI_real64: s.kind = K::Real; s.real = d.value.real64; break;
    case CMPI_string:
      s.kind = K::String;
      s.text = Self<StringObj>(d.value.string)->text;
      break;
    case CMPI_chars: s.kind = K::String; s.text = d.value.chars; break;
    case CMPI_dateTime: {
      const DateTimeObj* dt = Self<DateTimeObj>(d.value.dateTime);
      s.kind = K::DateTime;
      s.dt = {dt->micros, dt->interval};
      break;
    }
    default: s.kind = K::Other; break;
  }
  return s;
}

Scalar Resolve(const Operand& o, const Lookup& lookup) {
  Scalar s;
  using K = Scalar::Kind;
  switch (o.kind) {
    case Operand::Kind::Property: {
      std::optional<CMPIData> d = lookup(o.text);
      // A missing property resolves to Null, just like one that exists with a null value.
      return d ? FromData(*d) : s;
    }
    case Operand::Kind::String: s.kind = K::String; s.text = o.text; break;
    case Operand::Kind::Integer: s.kind = K::Integer; s.integer = o.integer; break;
    case Operand::Kind::Real: s.kind = K::Real; s.real = o.real; break;
    case Operand::Kind::Boolean: s.kind = K::Boolean; s.boolean = o.boolean; break;
    case Operand::Kind::Null: break;
  }
  return s;
}

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// -1/0/1, or nullopt when the two sides cannot be compared.
std::optional<int> CompareScalars(Scalar a, Scalar b) {
  using K = Scalar::Kind;
  // A date-time compares with text that is itself a date-time of the same kind.
  for (auto [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    // The loop tries both directions, so the text may stand on either side. Only the local copies
    // of the scalars are changed.
    if (x->kind == K::DateTime && y->kind == K::String) {
      std::optional<DateTimeValue> parsed = ParseDateTime(y->text);
      if (!parsed) return std::nullopt;
      y->kind = K::DateTime;
      y->dt = *parsed;
    }
  }
  // Integers are compared before the route through double, which would lose digits:
  // 9007199254740993 and 9007199254740992 become the same double.
  if (a.kind == K::Integer && b.kind == K::Integer) return Order(a.integer, b.integer);
  const bool aNum = a.kind == K::Integer || a.kind == K::Real;
  const bool bNum = b.kind == K::Integer || b.kind == K::Real;
  if (aNum && bNum) {
    const double x = a.kind == K::Integer ? static_cast<double>(a.integer) : a.real;
    const double y = b.kind == K::Integer ? static_cast<double>(b.integer) : b.real;
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    return Order(x, y);
  }
  // Text is not turned into a number, so '5' against 5 has no order, and both = and <> come out
  // Unknown.
  if (a.kind != b.kind) return std::nullopt;
  switch (a.kind) {
    // Compares strings by character code, so case matters: 'Z' sorts before 'a', and 'abc' does
    // not equal 'ABC'.
    case K::String: return Order(a.text, b.text);
    case K::Boolean: return Order(a.boolean, b.boolean);
    case K::DateTime:
      // An interval is a length of time and a timestamp a point in time, so their microsecond
      // counts have no common order.
      if (a.dt.interval != b.dt.interval) return std::nullopt;
      return Order(a.dt.micros, b.dt.micros);
    default: return std::nullopt;
  }
}

Truth FromBool(bool b) { return b ? Truth::True : Truth::False; }

}  // namespace

std::optional<Query> Parse(const std::string& text, std::string* error) {
  return Parser(text, error).Run();
}

Truth Evaluate(const Expr& e, const Lookup& lookup) {
  switch (e.kind) {
    case Expr::Kind::And: {
      const Truth l = Evaluate(*e.left, lookup);
      // One False settles an AND even if the other side is Unknown, so the right side is not
      // looked up. Without a False, a single Unknown makes the result Unknown.
      if (l == Truth::False) return l;
      const Truth r = Evaluate(*e.right, lookup);
      if (r == Truth::False) return r;
      return l == Truth::True && r == Truth::True ? Truth::True : Truth::Unknown;
    }
    case Expr::Kind::Or: {
      const Truth l = Evaluate(*e.left, lookup);
      // Mirrors AND: one True settles the result, and False needs both sides to be False.
      if (l == Truth::True) return l;
      const Truth r = Evaluate(*e.right, lookup);
      if (r == Truth::True) return r;
      return l == Truth::False && r == Truth::False ? Truth::False : Truth::Unknown;
    }
    case Expr::Kind::Not: {
      const Truth t = Evaluate(*e.left, lookup);
      // NOT leaves Unknown as it is, so for a missing p neither p = 1 nor NOT p = 1 selects the
      // instance.
      return t == Truth::Unknown ? t : FromBool(t == Truth::False);
    }
    case Expr::Kind::IsNull:
    case Expr::Kind::IsNotNull: {
      const bool isNull = Resolve(e.lhs, lookup).kind == Scalar::Kind::Null;
      // These tests give True or False, never Unknown. For a null value, isNull is true, which
      // matches IS NULL and gives False for IS NOT NULL.
      return FromBool(isNull == (e.kind == Expr::Kind::IsNull));
    }
    case Expr::Kind::Compare: break;
  }
  const Scalar a = Resolve(e.lhs, lookup);
  const Scalar b = Resolve(e.rhs, lookup);
  // Checked before comparing, so even NULL = NULL is Unknown.
  if (a.kind == Scalar::Kind::Null || b.kind == Scalar::Kind::Null) return Truth::Unknown;
  const std::optional<int> c = CompareScalars(a, b);
  if (!c) return Truth::Unknown;
  switch (e.op) {
    case CMPI_PredOp_Equals: return FromBool(*c == 0);
    case CMPI_PredOp_NotEquals: return FromBool(*c != 0);
    case CMPI_PredOp_LessThan: return FromBool(*c < 0);
    case CMPI_PredOp_GreaterThan: return FromBool(*c > 0);
    case CMPI_PredOp_LessThanOrEquals: return FromBool(*c <= 0);
    case CMPI_PredOp_GreaterThanOrEquals: return FromBool(*c >= 0);
    default: return Truth::Unknown;
  }
}

bool Matches(const Query& query, const Lookup& lookup) {
  return !query.where || Evaluate(*query.where, lookup) == Truth::True;
}

}  // namespace cmpibroker::wql
