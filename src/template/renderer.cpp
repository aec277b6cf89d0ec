/*
 * Walks a parsed syntax tree and appends its text to the caller's string. Blocks are rendered node
 * by node and recurse for the bodies of conditions, loops and includes; expressions are evaluated
 * to a Value that either owns its json or points at one stored elsewhere. One Renderer serves one
 * call and holds the state shared by the whole walk: running loops, variables set so far and block
 * depth. Errors leave as exceptions, and text appended before one stays in the string.
 */
#include "template/renderer.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "template/builtins.h"
#include "template/names.h"
#include "template/operators.h"
#include "template/values.h"

namespace corvane::tmpl::detail {
namespace {

using nlohmann::json;

// The result of an expression: a value owned here, or one that lives in the
// data, a loop or a variable set by the template (kept alive by keep).
class Value {
 public:
  static Value Own(json value) {
    Value result;
    result.owned_ = std::move(value);
    return result;
  }
  // keep may be null when value outlives the expression anyway, as literals in the tree, the data
  // and running loops do. A variable can be replaced by a later set, so its shared pointer comes
  // along.
  static Value Ref(const json& value, std::shared_ptr<const json> keep) {
    Value result;
    result.ref_ = &value;
    result.keep_ = std::move(keep);
    return result;
  }

  const json& get() const { return ref_ != nullptr ? *ref_ : owned_; }
  // Moves an owned value out but copies a referenced one, since its source stays in use.
  json Take() && { return ref_ != nullptr ? *ref_ : std::move(owned_); }

 private:
  const json* ref_ = nullptr;
  json owned_;
  std::shared_ptr<const json> keep_;
};

// The names one running loop defines.
struct LoopFrame {
  const std::string* key_name;
  const std::string* value_name;
  json key;
  const json* value = nullptr;
  json loop;
};

class Renderer {
 public:
  Renderer(const json& data, std::string& out) : data_(data), out_(out) {}

  void RenderBlock(const Block& block, SourceLocation where) {
    // The root block enters with depth_ at 0, so 64 blocks can be open at once and the 65th
    // throws. A throw skips the decrement below; the one catch here, for default(), wraps
    // expressions, which open no blocks, so the count stays right.
    if (depth_ >= kMaxNestingDepth) {
      throw RenderError("template nests deeper than " + std::to_string(kMaxNestingDepth) + " levels", where);
    }
    ++depth_;
    for (const Node& node : block) RenderNode(node);
    --depth_;
  }

 private:
  void RenderNode(const Node& node) {
    if (const auto* text = std::get_if<TextNode>(&node.content)) {
      out_ += text->text;
    } else if (const auto* output = std::get_if<OutputNode>(&node.content)) {
      AppendText(out_, Evaluate(*output->expr).get());
    } else if (const auto* branches = std::get_if<IfNode>(&node.content)) {
      RenderIf(*branches, node.location);
    } else if (const auto* loop = std::get_if<ForNode>(&node.content)) {
      RenderFor(*loop, node.location);
    } else if (const auto* set = std::get_if<SetNode>(&node.content)) {
      // Stores a fresh object instead of overwriting the old one, so a loop still running over the
      // old value keeps it alive. There are no scopes: a name set in a loop or an include stays
      // set afterwards.
      variables_[set->name] = std::make_shared<const json>(Evaluate(*set->value).Take());
    } else if (const auto* include = std::get_if<IncludeNode>(&node.content)) {
      if (include->body) RenderBlock(*include->body, node.location);
    }
  }

  void RenderIf(const IfNode& node, SourceLocation where) {
    // A branch without a condition is the else and matches at once; if no branch matches, nothing
    // is written.
    for (const Branch& branch : node.branches) {
      if (!branch.condition || Truthy(Evaluate(*branch.condition).get())) {
        RenderBlock(branch.body, where);
        return;
      }
    }
  }

  void RenderFor(const ForNode& node, SourceLocation where) {
    // Has to live until the loop ends, as items and frame.value point into it.
    const Value sequence = Evaluate(*node.sequence);
    const json& items = sequence.get();
    const bool with_key = !node.key_name.empty();
    if (with_key ? !items.is_object() : !items.is_array()) {
      throw RenderError(std::string(with_key ? "for key, value needs an object" : "for needs an array") + ", got " +
                            Describe(items),
                        node.sequence->location);
    }
    LoopFrame frame{&node.key_name, &node.value_name, json(), nullptr,
                    {{"index", 0}, {"index1", 0}, {"is_first", false}, {"is_last", false}}};
    // The loop object is made once; each pass sets its members in place.
    json& loop_index = frame.loop["index"];
    json& loop_index1 = frame.loop["index1"];
    json& loop_is_first = frame.loop["is_first"];
    json& loop_is_last = frame.loop["is_last"];
    // Pushed after the sequence was evaluated, so in "for x in x" the second x is still the outer
    // one.
    frames_.push_back(&frame);
    size_t index = 0;
    for (auto item = items.begin(); item != items.end(); ++item, ++index) {
      if (with_key) frame.key = item.key();
      frame.value = &*item;
      // For three items index runs 0, 1, 2 and index1 runs 1, 2, 3; is_last is true at index 2,
      // where 2 + 1 equals the size.
      loop_index = index;
      loop_index1 = index + 1;
      loop_is_first = index == 0;
      loop_is_last = index + 1 == items.size();
      RenderBlock(node.body, where);
    }
    frames_.pop_back();
  }

  // The value a dotted name refers to, or null when there is none: loop
  // names first (innermost loop first), then variables set by the
  // template, then the data.
  const json* Lookup(const std::vector<std::string>& path, std::shared_ptr<const json>& keep) const {
    const json* value = nullptr;
    // The first part alone decides the source: once it is found, a missing member gives null and
    // the search does not go on to an outer loop or the data. Inside a nested loop the outer
    // loop's counters are hidden.
    for (auto frame = frames_.rbegin(); frame != frames_.rend() && value == nullptr; ++frame) {
      if (path[0] == *(*frame)->value_name) {
        value = (*frame)->value;
      } else if (!(*frame)->key_name->empty() && path[0] == *(*frame)->key_name) {
        value = &(*frame)->key;
      } else if (path[0] == "loop") {
        value = &(*frame)->loop;
      }
    }
    if (value == nullptr) {
      if (const auto set = variables_.find(path[0]); set != variables_.end()) {
        keep = set->second;
        value = keep.get();
      } else if (data_.is_object()) {
        const auto found = data_.find(path[0]);
        if (found == data_.end()) return nullptr;
        value = &*found;
      } else {
        return nullptr;
      }
    }
    for (size_t i = 1; i < path.size() && value != nullptr; ++i) value = Member(*value, path[i]);
    return value;
  }

  // A member of an object by key or of an array by decimal index.
  static const json* Member(const json& value, const std::string& part) {
    if (value.is_object()) {
      const auto found = value.find(part);
      return found == value.end() ? nullptr : &*found;
    }
    // Up to 18 digits cannot overflow a 64-bit index. "12" gives 1 * 10 + 2 = 12; "-1" stops at
    // the minus sign and gives null.
    if (!value.is_array() || part.empty() || part.size() > 18) return nullptr;
    size_t index = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return nullptr;
      index = index * 10 + static_cast<size_t>(c - '0');
    }
    return index < value.size() ? &value[index] : nullptr;
  }

  Value Evaluate(const Expr& expr) {
    switch (expr.kind) {
      case ExprKind::kLiteral:
        return Value::Ref(expr.literal, nullptr);
      case ExprKind::kVariable: {
        std::shared_ptr<const json> keep;
        const json* value = Lookup(expr.path, keep);
        if (value == nullptr) throw MissingVariable(expr);
        return Value::Ref(*value, std::move(keep));
      }
      case ExprKind::kArray: {
        json array = json::array();
        for (const ExprPtr& element : expr.operands) array.push_back(Evaluate(*element).Take());
        return Value::Own(std::move(array));
      }
      case ExprKind::kChain:
        return EvaluateChain(expr);
      case ExprKind::kNot:
        return Value::Own(!Truthy(Evaluate(*expr.operands[0]).get()));
      case ExprKind::kNegate:
        return Value::Own(Negate(Evaluate(*expr.operands[0]).get(), expr.location));
      case ExprKind::kBuiltin:
        return EvaluateBuiltin(expr);
      case ExprKind::kCallback:
        return EvaluateCallback(expr);
    }
    return Value::Own(json());
  }

  // "and" and "or" stop at the first operand that decides the result.
  Value EvaluateChain(const Expr& expr) {
    Value left = Evaluate(*expr.operands[0]);
    for (size_t i = 0; i < expr.ops.size(); ++i) {
      const BinaryOp op = expr.ops[i];
      if (op == BinaryOp::kAnd || op == BinaryOp::kOr) {
        const bool truth = Truthy(left.get());
        // For "or" a true left side decides, for "and" a false one; the right operand is then not
        // evaluated, so a missing variable in it raises no error. The result is a boolean, not the
        // operand: 5 or x gives true. Later operators in the chain still apply.
        if (truth == (op == BinaryOp::kOr)) {
          left = Value::Own(truth);
          continue;
        }
        left = Value::Own(Truthy(Evaluate(*expr.operands[i + 1]).get()));
        continue;
      }
      const Value right = Evaluate(*expr.operands[i + 1]);
      left = Value::Own(ApplyBinary(op, left.get(), right.get(), expr.op_locations[i]));
    }
    return left;
  }

  Value EvaluateBuiltin(const Expr& expr) {
    switch (expr.builtin->kind) {
      case BuiltinKind::kDefault:
        // A missing variable anywhere within the first operand, even in an array element or a call
        // argument, selects the fallback. The fallback is not evaluated otherwise.
        try {
          return Evaluate(*expr.operands[0]);
        } catch (const MissingVariable&) {
          return Evaluate(*expr.operands[1]);
        }
      case BuiltinKind::kExists: {
        const Value name = Evaluate(*expr.operands[0]);
        if (!name.get().is_string()) {
          throw RenderError("exists needs a string, got " + Describe(name.get()), expr.location);
        }
        const auto path = SplitName(name.get().get_ref<const std::string&>());
        std::shared_ptr<const json> keep;
        // A member holding null still exists, because Lookup returns a pointer to it; a name that
        // SplitName gives no path for counts as absent.
        return Value::Own(path && Lookup(*path, keep) != nullptr);
      }
      case BuiltinKind::kPlain:
        break;
    }
    std::vector<Value> values;
    values.reserve(expr.operands.size());
    Arguments arguments;
    for (const ExprPtr& operand : expr.operands) values.push_back(Evaluate(*operand));
    // Addresses are taken once every value is in place: an owned json sits inside its Value and
    // would move if the vector grew.
    for (const Value& value : values) arguments.push_back(&value.get());
    return Value::Own(expr.builtin->apply(arguments, expr.location));
  }

  Value EvaluateCallback(const Expr& expr) {
    std::vector<Value> values;
    values.reserve(expr.operands.size());
    Arguments arguments;
    for (const ExprPtr& operand : expr.operands) values.push_back(Evaluate(*operand));
    for (const Value& value : values) arguments.push_back(&value.get());
    return Value::Own(expr.callback(arguments));
  }


  // A variable that is not defined; default() falls back on it.
  class MissingVariable : public RenderError {
   public:
    // Derives from RenderError, so without a default() around it the caller sees an ordinary
    // render error with the variable's location.
    explicit MissingVariable(const Expr& expr)
        : RenderError("variable '" + expr.name + "' not found", expr.location) {}
  };

  const json& data_;
  std::string& out_;
  std::vector<const LoopFrame*> frames_;
  std::unordered_map<std::string, std::shared_ptr<const json>> variables_;
  int depth_ = 0;
};

}  // namespace

void Render(const Block& root, const json& data, std::string& out) {
  Renderer(data, out).RenderBlock(root, SourceLocation{});
}

}  // namespace corvane::tmpl::detail
