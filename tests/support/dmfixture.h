#pragma once
#include "common/dm.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A fresh database from db/schema.sql in a temporary folder, with the data module connected to it and
// message boxes recorded (answered with the default button).
class DmFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on a connection of its own, outside the program's lock.
    void sql(const std::string& text);
    // The rows of a SELECT as text ("NULL" for a null value), on the same outside connection.
    std::vector<std::vector<std::string>> rows(const std::string& select);
    std::string one(const std::string& select); // first value of the first row, "" when no row
    // Fills HORSE with n rows in one statement: BLDNO the number with ten digits, HSNM "H" and the
    // number, BTHDT a date text (NULL for every seventh).
    void fill_horses(int n);

    QTemporaryDir tmp;
    std::string db_path;
    std::unique_ptr<Tdm> owned;
    std::vector<std::string> boxes; // texts of every message box shown
};
