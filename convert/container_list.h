#pragma once
// The fixed container table of the dialog's container list.
#include <string>
#include <vector>

// Empties texts and appends the 18 container texts in display order.
void ListContainers(std::vector<std::string>& texts);
