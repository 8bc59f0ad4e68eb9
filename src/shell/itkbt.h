#pragma once
#include <string>

// The provider's list of international special races replaces ITKBT (UI thread only).

// The command: asks, downloads `url` into app_dir + "Import/International.csv", loads it and shows
// the count. A failed download (also a reply other than 2xx) leaves ITKBT as it was.
void itkbt_import(const std::string& url);
// The same with the installation's address of the list.
void itkbt_import();

// Replaces ITKBT with the rows of a downloaded list: the first line is the header stored in every
// row, each further line one row of its bytes 6-9 and 1-4. Returns the INSERTs run (failed ones
// included), or -1 when the file cannot be opened (message shown, table untouched).
int itkbt_load(const std::string& path);
