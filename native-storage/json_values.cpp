/*
 * Looks up members of records and compares JSON values for the storage actions. The named lookups
 * all rest on `member`, which answers nullptr where a direct access could throw, so callers need
 * no type check first. Pointers handed out point into the record that was passed in and must not
 * outlive it.
 */
#include "native-storage/json_values.hpp"

namespace tervalon::storage {

const Json* member(const Json& value, const std::string& name) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

const std::string* text_member(const Json& value, const std::string& name) {
  const Json* found = member(value, name);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

bool member_is_text(const Json& value, const std::string& name, std::string_view expected) {
  const std::string* text = text_member(value, name);
  return text != nullptr && *text == expected;
}

Json member_or_null(const Json& value, const std::string& name) {
  const Json* found = member(value, name);
  return found != nullptr ? *found : Json(nullptr);
}

namespace {

bool same_integer(const Json& left, const Json& right) {
  // Non-negative values arrive as unsigned, negative ones as signed; compare
  // across the two without overflow.
  if (left.is_number_unsigned() && right.is_number_unsigned()) {
    return left.get<std::uint64_t>() == right.get<std::uint64_t>();
  }
  if (!left.is_number_unsigned() && !right.is_number_unsigned()) {
    return left.get<std::int64_t>() == right.get<std::int64_t>();
  }
  const Json& signed_side = left.is_number_unsigned() ? right : left;
  const Json& unsigned_side = left.is_number_unsigned() ? left : right;
  auto negative_or_value = signed_side.get<std::int64_t>();
  // The sign is tested before the cast: -1 cast to unsigned would be 18446744073709551615 and
  // would equal that very number on the other side.
  return negative_or_value >= 0 &&
         static_cast<std::uint64_t>(negative_or_value) == unsigned_side.get<std::uint64_t>();
}

}  // namespace

bool same_json(const Json& left, const Json& right) {
  // The library's own `==` converts between number kinds and would call 100 and 100.0 equal, so
  // integers are settled here, before the types are compared.
  if (left.is_number_integer() || right.is_number_integer()) {
    return left.is_number_integer() && right.is_number_integer() && same_integer(left, right);
  }
  if (left.type() != right.type()) return false;
  switch (left.type()) {
    case Json::value_t::array: {
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!same_json(left[i], right[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (left.size() != right.size()) return false;
      // With equal sizes, finding each left key on the right proves that the key sets match,
      // whatever their order.
      for (auto it = left.begin(); it != left.end(); ++it) {
        auto other = right.find(it.key());
        if (other == right.end() || !same_json(it.value(), *other)) return false;
      }
      return true;
    }
    default:
      return left == right;
  }
}

bool same_member(const Json& left, const Json& right, const std::string& name) {
  const Json* a = member(left, name);
  const Json* b = member(right, name);
  // With at least one pointer null, `a == b` holds only when both are, so an absent member differs
  // from an explicit null.
  if (a == nullptr || b == nullptr) return a == b;
  return same_json(*a, *b);
}

std::uint64_t updated_at_of(const Json& record) {
  const Json* value = member(record, "updatedAt");
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    auto number = value->get<std::int64_t>();
    // A negative time such as -5 sorts as 0, like a missing one.
    return number >= 0 ? static_cast<std::uint64_t>(number) : 0;
  }
  return 0;
}

}  // namespace tervalon::storage
