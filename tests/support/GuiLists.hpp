#pragma once

#include <CEGUI/CEGUI.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using ListRow = std::pair<std::string, std::string>; // column id 0, column id 1

// A window as CEGUI itself holds it, found by its name; the tests look through the GUI library
// at what the player would see.
inline CEGUI::Window* ceguiWindow(std::string_view name) {
    for (auto windows = CEGUI::WindowManager::getSingleton().getIterator(); !windows.isAtEnd();
         ++windows)
        if (windows.getCurrentValue()->getName() == CEGUI::String(std::string(name)))
            return windows.getCurrentValue();
    return nullptr;
}

// The rows of the multi-column list of this name.
inline std::vector<ListRow> rowsOf(std::string_view listName) {
    auto const* columns = dynamic_cast<CEGUI::MultiColumnList const*>(ceguiWindow(listName));
    if (columns == nullptr)
        throw std::runtime_error("no multi-column list " + std::string(listName));
    auto cell = [&](unsigned row, unsigned id) -> std::string {
        CEGUI::ListboxItem const* item =
            columns->getItemAtGridReference(CEGUI::MCLGridRef(row, columns->getColumnWithID(id)));
        return item == nullptr ? "<none>" : item->getText().c_str();
    };
    std::vector<ListRow> rows;
    for (unsigned row = 0; row < columns->getRowCount(); ++row)
        rows.emplace_back(cell(row, 0), cell(row, 1));
    return rows;
}
