/*
 * Implements the functions that template expressions can call. FindBuiltin picks a table entry by
 * name and argument count; an entry's function then gets its arguments as pointers to JSON values
 * and returns a new value. The small helpers at the top check argument types and throw a
 * RenderError with the source location, so the functions after them can use the values directly.
 */
#include "template/builtins.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "template/values.h"

namespace corvane::tmpl::detail {
namespace {

using nlohmann::json;

// Never returns, so code after a failed check can rely on the type it asked for.
[[noreturn]] void Refuse(std::string_view function, std::string_view needs, const json& got, SourceLocation where) {
  throw RenderError(std::string(function) + " needs " + std::string(needs) + ", got " + Describe(got), where);
}

// The reference points into the argument itself and is valid only as long as that value.
const std::string& StringArgument(const json& value, std::string_view function, SourceLocation where) {
  if (!value.is_string()) Refuse(function, "a string", value, where);
  return value.get_ref<const std::string&>();
}

std::int64_t IntegerArgument(const json& value, std::string_view function, SourceLocation where) {
  const auto number = ToNumber(value);
  // A number not marked integral is refused rather than rounded.
  if (!number || !number->integral) Refuse(function, "an integer", value, where);
  return number->integer;
}

const json& NonEmptyArray(const json& value, std::string_view function, SourceLocation where) {
  if (!value.is_array()) Refuse(function, "a non-empty array", value, where);
  if (value.empty()) throw RenderError(std::string(function) + " needs a non-empty array, got an empty one", where);
  return value;
}

// A double as an integer when it is finite and within 64 signed bits.
json TruncatedInteger(double value, std::string_view function, SourceLocation where) {
  // Written as a negated "less than" so that NaN is refused too. The bound lies just below 2^63,
  // about 9.223e18, which keeps the cast in range. The cast drops the fraction: 2.7 gives 2 and
  // -2.7 gives -2.
  if (!(std::abs(value) < 9.2e18)) Refuse(function, "a number within 64 bits", json(value), where);
  return static_cast<std::int64_t>(value);
}

json Length(const Arguments& args, SourceLocation where) {
  const json& value = *args[0];
  // Strings need their own branch, since size() on a JSON string is 1. The length is in bytes, so
  // a two-byte UTF-8 character counts as 2.
  if (value.is_string()) return value.get_ref<const std::string&>().size();
  if (!value.is_array() && !value.is_object()) Refuse("length", "a string, an array or an object", value, where);
  return value.size();
}

json First(const Arguments& args, SourceLocation where) { return NonEmptyArray(*args[0], "first", where).front(); }
json Last(const Arguments& args, SourceLocation where) { return NonEmptyArray(*args[0], "last", where).back(); }

json ChangeCase(const json& value, std::string_view function, SourceLocation where, int (*change)(int)) {
  std::string text = StringArgument(value, function, where);
  for (char& c : text) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and stay as they are. The cast
    // matters where char is signed, as those bytes would be negative and pass the test.
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(change(c));
  }
  return text;
}

// Plain arithmetic keeps the result independent of the locale: 'b' is 98 - 97 + 65 = 66, 'B'.
int AsciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

json Upper(const Arguments& args, SourceLocation where) { return ChangeCase(*args[0], "upper", where, AsciiUpper); }
json Lower(const Arguments& args, SourceLocation where) { return ChangeCase(*args[0], "lower", where, AsciiLower); }

// Elements need not be strings, as AppendText turns each into text. The separator goes in front of
// each element but the first, so an empty array gives an empty string.
json Join(const Arguments& args, SourceLocation where) {
  if (!args[0]->is_array()) Refuse("join", "an array", *args[0], where);
  const std::string& separator = StringArgument(*args[1], "join", where);
  std::string out;
  for (size_t i = 0; i < args[0]->size(); ++i) {
    if (i != 0) out += separator;
    AppendText(out, (*args[0])[i]);
  }
  return out;
}

// Every occurrence, left to right; an empty pattern changes nothing.
json Replace(const Arguments& args, SourceLocation where) {
  std::string text = StringArgument(*args[0], "replace", where);
  const std::string& from = StringArgument(*args[1], "replace", where);
  const std::string& to = StringArgument(*args[2], "replace", where);
  // An empty pattern is found at every position, so the loop below would not end.
  if (from.empty()) return text;
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Objects take a string key and arrays an integer index. A missing key or index is an error, not a
// null result.
json At(const Arguments& args, SourceLocation where) {
  const json& container = *args[0];
  const json& key = *args[1];
  if (container.is_object()) {
    const auto found = container.find(StringArgument(key, "at", where));
    if (found == container.end()) throw RenderError("at: key '" + key.get<std::string>() + "' not found", where);
    return *found;
  }
  if (!container.is_array()) Refuse("at", "an array or an object", container, where);
  const std::int64_t index = IntegerArgument(key, "at", where);
  // Negative indexes do not count from the end; an array of 3 accepts 0 to 2. Testing the sign
  // first makes the unsigned cast exact.
  if (index < 0 || static_cast<std::uint64_t>(index) >= container.size()) {
    throw RenderError("at: index " + std::to_string(index) + " is out of range", where);
  }
  return container[static_cast<size_t>(index)];
}

// Counts from zero and excludes the count: 3 gives [0, 1, 2] and 0 an empty array. The array is
// built in full before a loop can use it.
json Range(const Arguments& args, SourceLocation where) {
  const std::int64_t count = IntegerArgument(*args[0], "range", where);
  if (count < 0) Refuse("range", "a non-negative integer", *args[0], where);
  json out = json::array();
  for (std::int64_t i = 0; i < count; ++i) out.push_back(i);
  return out;
}

// The whole text read as a T, as int() and float() take strings.
template <typename T>
T ParseWhole(const std::string& text, std::string_view function, std::string_view what, SourceLocation where) {
  T result{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // Checking the end as well refuses trailing text, such as "5x" or, for an integer, "1.5".
  // from_chars skips no spaces and takes no leading plus sign, so " 5" and "+5" fail too, as do
  // empty text and values out of range.
  if (error != std::errc() || end != text.data() + text.size()) {
    throw RenderError(std::string(function) + ": '" + text + "' is not " + std::string(what), where);
  }
  return result;
}

// Strings and numbers differ here: the number 2.7 is cut to 2, while the string "2.7" is an error.
json Int(const Arguments& args, SourceLocation where) {
  const json& value = *args[0];
  if (value.is_string()) return ParseWhole<std::int64_t>(value.get_ref<const std::string&>(), "int", "an integer", where);
  const auto number = ToNumber(value);
  if (!number) Refuse("int", "a number or a string", value, where);
  return number->integral ? json(number->integer) : TruncatedInteger(number->real, "int", where);
}

json Float(const Arguments& args, SourceLocation where) {
  const json& value = *args[0];
  if (value.is_string()) return ParseWhole<double>(value.get_ref<const std::string&>(), "float", "a number", where);
  const auto number = ToNumber(value);
  if (!number) Refuse("float", "a number or a string", value, where);
  return number->AsDouble();
}

// round(value, digits): to that many decimal places; with 0 places the
// result is an integer.
json Round(const Arguments& args, SourceLocation where) {
  const auto number = ToNumber(*args[0]);
  if (!number) Refuse("round", "a number", *args[0], where);
  const std::int64_t digits = IntegerArgument(*args[1], "round", where);
  // Integers pass through without a detour over double, which could lose digits. Halves round away
  // from zero: 2.5 gives 3 and -2.5 gives -3.
  if (digits == 0) return number->integral ? json(number->integer) : TruncatedInteger(std::round(number->real), "round", where);
  // For 2 digits the scale is 100, so 2.346 becomes 234.6, then 235, then 2.35. Negative digits
  // round left of the point: -2 turns 1234 into 1200. The clamp keeps the scale itself finite and
  // above zero. The result is a real number even for an integer input.
  const double scale = std::pow(10.0, static_cast<double>(std::clamp<std::int64_t>(digits, -308, 308)));
  return std::round(number->AsDouble() * scale) / scale;
}

// Uses the JSON library's own ordering, which also ranks values of different types, so a mixed
// array is no error. The non-empty check is what allows the iterator to be dereferenced.
json Min(const Arguments& args, SourceLocation where) {
  const json& list = NonEmptyArray(*args[0], "min", where);
  return *std::min_element(list.begin(), list.end());
}

json Max(const Arguments& args, SourceLocation where) {
  const json& list = NonEmptyArray(*args[0], "max", where);
  return *std::max_element(list.begin(), list.end());
}

// Compared with 0 and not 1, because the remainder of a negative odd number is -1.
json Odd(const Arguments& args, SourceLocation where) { return IntegerArgument(*args[0], "odd", where) % 2 != 0; }
json Even(const Arguments& args, SourceLocation where) { return IntegerArgument(*args[0], "even", where) % 2 == 0; }

// The functions index their arguments without checking how many there are, so each count here must
// match what its function reads. Entries with a null function must be recognised by their kind and
// never called through the pointer. The search is linear, so the order of entries does not matter.
constexpr std::array kBuiltins = {
    Builtin{"at", 2, BuiltinKind::kPlain, At},
    Builtin{"default", 2, BuiltinKind::kDefault, nullptr},
    Builtin{"even", 1, BuiltinKind::kPlain, Even},
    Builtin{"exists", 1, BuiltinKind::kExists, nullptr},
    Builtin{"first", 1, BuiltinKind::kPlain, First},
    Builtin{"float", 1, BuiltinKind::kPlain, Float},
    Builtin{"int", 1, BuiltinKind::kPlain, Int},
    Builtin{"join", 2, BuiltinKind::kPlain, Join},
    Builtin{"last", 1, BuiltinKind::kPlain, Last},
    Builtin{"length", 1, BuiltinKind::kPlain, Length},
    Builtin{"lower", 1, BuiltinKind::kPlain, Lower},
    Builtin{"max", 1, BuiltinKind::kPlain, Max},
    Builtin{"min", 1, BuiltinKind::kPlain, Min},
    Builtin{"odd", 1, BuiltinKind::kPlain, Odd},
    Builtin{"range", 1, BuiltinKind::kPlain, Range},
    Builtin{"replace", 3, BuiltinKind::kPlain, Replace},
    Builtin{"round", 2, BuiltinKind::kPlain, Round},
    Builtin{"upper", 1, BuiltinKind::kPlain, Upper},
};

}  // namespace

// A known name with the wrong number of arguments gives null just like an unknown name: "round"
// with 1 argument is not found. The pointer refers to the static table and stays valid for the
// whole run.
const Builtin* FindBuiltin(std::string_view name, std::size_t argc) {
  const auto found = std::find_if(kBuiltins.begin(), kBuiltins.end(),
                                  [&](const Builtin& b) { return b.name == name && b.argc == argc; });
  return found == kBuiltins.end() ? nullptr : &*found;
}

}  // namespace corvane::tmpl::detail
