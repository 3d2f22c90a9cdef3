#pragma once

#include <cstddef>
#include <string>

namespace brevaki {

// Makes room for `size` bytes in `buffer` without touching them. A buffer of several megabytes is
// backed by huge pages where the system offers them: filling fresh memory costs a page fault per
// page, and for a text of 100 MB in 4 KiB pages those faults cost more than reading the file.
void reserve_large(std::string& buffer, std::size_t size);

}  // namespace brevaki
