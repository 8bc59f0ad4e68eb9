#pragma once
#include <string>
#include <vector>

class QFont;
class QListWidget;

// One item of a data-spec check list: the provider's data spec and the record identifier.
struct TClbItem {
    const char* spec; // 4 characters, e.g. "RACE"
    const char* rec;  // 2 characters, e.g. "RA"
};

// The items of the settings dialog's four boxes, in display order.
const std::vector<TClbItem>& clb_nmdat_items();
const std::vector<TClbItem>& clb_twdat_items();
const std::vector<TClbItem>& clb_rtdat_items();
const std::vector<TClbItem>& clb_sudat_items();

// The name shown for an item (without alignment and token).
std::string clb_item_name(const TClbItem& it);
// The whole item text: the name, half-width blanks that line the tokens of every box up in one
// column, and the token ":SPEC:REC:".
std::string clb_item_text(const TClbItem& it);

// A fixed-pitch font in which a full-width character is exactly two half-width cells, so the blanks
// line the tokens up (a Latin monospace font falls back to a proportional one for Japanese).
QFont fixed_jp_font();

// Fills a box with the items, all unchecked.
void clb_fill(QListWidget* clb, const std::vector<TClbItem>& items);

// The data-spec list of the checked items, in the box's order, each token followed by ",";
// empty when none is checked.
std::string clb_to_spec(const QListWidget* clb);
// Checks exactly the items whose token occurs anywhere in list.
void spec_to_clb(QListWidget* clb, const std::string& list);
