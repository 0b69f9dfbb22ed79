#pragma once
// Typed reader and writer of a two-level JSON tree (sections holding keys),
// the in-memory form of the settings file. A value is read only when it has
// the requested type; anything else gives the caller's default.
#include <memory>
#include <optional>
#include <string>

class Json
{
public:
    Json();
    ~Json();
    Json(Json&&) noexcept;
    Json& operator=(Json&&) noexcept;
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    // Parses the text as one JSON document (strict: nothing but white space
    // after the root). On failure the tree keeps what it held; a tree that is
    // still null afterwards becomes an empty object. Returns whether it parsed.
    bool fromString(const std::string& text);
    // Prints the tree with four-space indentation, no line break at the end.
    // An empty or null tree prints as "{}". Always true.
    bool toString(std::string& out) const;

    // Reads with the empty section name address the root itself.
    int readInt(const std::string& section, const std::string& key, int def) const;
    double readDouble(const std::string& section, const std::string& key, double def) const;
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;

    void writeInt(const std::string& section, const std::string& key, int value);
    // A value that is not finite cannot be expressed in JSON: the key is left
    // as it was.
    void writeDouble(const std::string& section, const std::string& key, double value);
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // The root member of that name when it is a string.
    std::optional<std::string> findString(const std::string& key) const;

    // Makes the tree an empty object.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
