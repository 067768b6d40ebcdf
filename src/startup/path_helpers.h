#pragma once
// Text-only splitting of a path at its separator "/".

#include <string>
#include <string_view>

// The text up to and including the last "/"; "" when there is none.
std::string DirectoryOf(const std::string& path);
// The last component without its extension.
std::string FileNameOf(const std::string& path);
// The last component's extension from its last "." on, dot included; "" when none.
std::string ExtensionOf(const std::string& path);
// ExtensionOf as a view into path, copying nothing.
std::string_view ExtensionViewOf(std::string_view path);
