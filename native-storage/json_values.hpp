#pragma once
// Reading the few members of a record that the store understands. A member
// looked up in anything that is not an object is absent.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tervalon::storage {

using Json = nlohmann::json;

// The member, or nullptr when `value` is not an object or has no such member.
const Json* member(const Json& value, const std::string& name);

// The member when it is a JSON string, else nullptr.
const std::string* text_member(const Json& value, const std::string& name);

// True when the member is exactly the JSON string `expected`.
bool member_is_text(const Json& value, const std::string& name, std::string_view expected);

// A copy of the member, or null when it is absent.
Json member_or_null(const Json& value, const std::string& name);

// Structural equality that keeps number kinds apart: an integer never equals
// a number written with a fraction or an exponent, so 100 and 100.0 differ.
bool same_json(const Json& left, const Json& right);

// Both absent, or both present and `same_json`.
bool same_member(const Json& left, const Json& right, const std::string& name);

// A record's `updatedAt` for ordering: a non-negative integer that fits in
// 64 bits, or 0 for anything else.
std::uint64_t updated_at_of(const Json& record);

}  // namespace tervalon::storage
