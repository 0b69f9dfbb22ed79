#include "core/Json.h"

#include <cmath>
#include <cstring>
#include <string_view>

// Pointers kept whole: with the 48-bit packing rapidjson stores the flags in
// a pointer's top bits, and the leak checker of the sanitizer builds then
// no longer sees that the tree still holds the member lists and texts that
// its values own.
#define RAPIDJSON_48BITPOINTER_OPTIMIZATION 0
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

// Values own their memory and free it when they are overwritten: the
// settings are written to for as long as the program runs, and rapidjson's
// default pool allocator would keep every replaced text and member list
// until the tree is dropped.
namespace {
using Tree = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using Value = Tree::ValueType;
} // namespace

struct Json::Impl
{
    Tree doc;
};

namespace {

// Names and texts end at their first NUL byte.
std::string_view cText(const std::string& s)
{
    return std::string_view(s.c_str(), std::strlen(s.c_str()));
}

Value makeString(std::string_view text, Tree::AllocatorType& alloc)
{
    Value v;
    v.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), alloc);
    return v;
}

// First member of an object with that name, or null.
Value* findMember(Value& obj, std::string_view name)
{
    if (!obj.IsObject())
        return nullptr;
    // Counted rather than compared with MemberEnd(): rapidjson's iterator
    // comparison is ambiguous to clang in C++20.
    const auto first = obj.MemberBegin();
    for (rapidjson::SizeType i = 0; i < obj.MemberCount(); ++i) {
        auto& member = first[i];
        const Value& n = member.name;
        if (n.GetStringLength() == name.size() && std::memcmp(n.GetString(), name.data(), name.size()) == 0)
            return &member.value;
    }
    return nullptr;
}

const Value* findMember(const Value& obj, std::string_view name)
{
    return findMember(const_cast<Value&>(obj), name);
}

// The value of a key, or null when the section or the key is absent or a
// container is not an object.
const Value* lookup(const Tree& doc, const std::string& section, const std::string& key)
{
    const Value* container = &doc;
    if (!section.empty() && !(container = findMember(doc, cText(section))))
        return nullptr;
    if (!container->IsObject())
        return nullptr;
    return findMember(*container, cText(key));
}

void store(Tree& doc, const std::string& section, const std::string& key, Value&& value)
{
    auto& alloc = doc.GetAllocator();
    if (!doc.IsObject())
        doc.SetObject();
    Value* container = &doc;
    if (!section.empty()) {
        const auto name = cText(section);
        container = findMember(doc, name);
        if (!container) {
            Value obj(rapidjson::kObjectType);
            obj.AddMember(makeString(cText(key), alloc), value, alloc);
            doc.AddMember(makeString(name, alloc), obj, alloc);
            return;
        }
        if (!container->IsObject())
            container->SetObject();
    }
    if (Value* existing = findMember(*container, cText(key)))
        *existing = value;
    else
        container->AddMember(makeString(cText(key), alloc), value, alloc);
}

} // namespace

Json::Json() : impl(std::make_unique<Impl>()) {}
Json::~Json() = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(Json&&) noexcept = default;

bool Json::fromString(const std::string& text)
{
    auto parsed = std::make_unique<Impl>();
    parsed->doc.Parse(text.data(), text.size());
    const bool ok = !parsed->doc.HasParseError();
    if (ok)
        impl = std::move(parsed);
    if (impl->doc.IsNull())
        impl->doc.SetObject();
    return ok;
}

bool Json::toString(std::string& out) const
{
    const Tree& doc = impl->doc;
    if (doc.IsNull() || (doc.IsObject() && doc.MemberCount() == 0)) {
        out = "{}";
        return true;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    doc.Accept(writer);
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

int Json::readInt(const std::string& section, const std::string& key, int def) const
{
    const Value* v = lookup(impl->doc, section, key);
    return v && v->IsInt() ? v->GetInt() : def;
}

double Json::readDouble(const std::string& section, const std::string& key, double def) const
{
    const Value* v = lookup(impl->doc, section, key);
    return v && v->IsDouble() ? v->GetDouble() : def;
}

std::string Json::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Value* v = lookup(impl->doc, section, key);
    return v && v->IsString() ? std::string(v->GetString()) : def;
}

void Json::writeInt(const std::string& section, const std::string& key, int value)
{
    store(impl->doc, section, key, Value(value));
}

void Json::writeDouble(const std::string& section, const std::string& key, double value)
{
    if (!std::isfinite(value))
        return;
    store(impl->doc, section, key, Value(value));
}

void Json::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    store(impl->doc, section, key, makeString(cText(value), impl->doc.GetAllocator()));
}

std::optional<std::string> Json::findString(const std::string& key) const
{
    const Value* v = lookup(impl->doc, std::string(), key);
    if (v && v->IsString())
        return std::string(v->GetString());
    return std::nullopt;
}

void Json::clear()
{
    impl = std::make_unique<Impl>();
    impl->doc.SetObject();
}
