#pragma once
// The program's text of a string-table id as a QString, for the login window and
// the dialogs it opens.

#include <QString>

#include <cstdint>
#include <string_view>

#include "core/StringTable.h"

namespace connection {

inline QString stringText(uint32_t id)
{
    const std::string_view text = core::LoadResourceString(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace connection
