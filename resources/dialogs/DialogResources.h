#pragma once

#include <optional>
#include <string>

#include "platform/ui/DialogTemplate.h"

namespace kelm {

// Dialog templates of the control.
constexpr int IDD_ABOUTBOX_KELMPENCONTROLLIB = 1;
constexpr int IDD_PROPPAGE_KELMPENCONTROLLIB = 200;
constexpr int IDD_PRESSURE_CURVE = 201;
constexpr int IDD_PROPPAGE_ACTION = 203;
constexpr int IDD_LOAD_PROGRESS = 204;

// Control ids.
constexpr int IDC_PRESSURE_CURVE_VIEW = 201;
constexpr int IDC_USE_CURVE = 202;
constexpr int IDC_PROPERTY_GRID = 207;
constexpr int IDC_BUTTON_TESTFILE = 208;
constexpr int IDC_BUTTON_ABOUT = 209;
constexpr int IDC_LOAD_TEXT = 210;
constexpr int IDC_LOAD_PROGRESS = 211;

// String table ids.
constexpr int IDS_KELMPENCONTROLLIB = 1;
constexpr int IDS_KELMPENCONTROLLIB_PPG = 2;
constexpr int IDS_KELMPENCONTROLLIB_ACTION_PPG = 3;
constexpr int IDS_ACTION_PPG_CAPTION = 4;
constexpr int IDS_LOADING = 5;
constexpr int IDS_KELMPENCONTROLLIB_PPG_CAPTION = 200;

// The template of that id; null for an id the module has no dialog for.
const ui::DialogTemplate* FindDialogTemplate(int id);

// A string of the string table; nothing for an id it does not hold.
std::optional<std::string> LoadResourceString(int id);

}  // namespace kelm
