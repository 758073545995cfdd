#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "strokes/StrokeTemplate.h"

namespace kelm {

class StrokeTemplateDatabase;

// Fills a StrokeTemplateDatabase from a stored set. Short-lived: one per load.
class StrokeTemplateDBReader {
public:
    explicit StrokeTemplateDBReader(StrokeTemplateDatabase* database) : m_database(database) {}

    // -1 when the set id has no table (the database is left as it was); 0
    // otherwise, whatever the bytes hold.
    int Load(int setId);
    // Loads stored bytes of any origin. Data that ends early loads what was
    // complete; a record cut short is kept with its unread fields at their
    // initial values; nothing after the end is invented. Returns 0.
    int LoadBytes(std::span<const std::uint8_t> bytes);

private:
    class Input;

    void ReadGroups(Input& in);
    void ReadFallbacks(Input& in);
    void ReadTemplates(Input& in);
    void ReadTemplateSegments(Input& in, StrokeTemplate& tpl);
    void ReadProfilePoints(Input& in, std::vector<ProfilePoint>& points);

    StrokeTemplateDatabase* m_database;
};

}  // namespace kelm
