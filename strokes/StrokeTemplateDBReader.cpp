/*
 * Parses a stored template set from little-endian bytes into the database. The data holds four
 * leading bytes that are read and ignored, the root id, and then counted lists of groups, fallback
 * entries and templates. Each template holds counted code sequences and segments, whose body, head
 * and tail profiles are counted lists of points. The nested Input class wraps the bytes in an
 * istream and counts the bytes each read takes; every reader loop uses that count to tell whether
 * a record got any bytes at all. LoadBytes clears the database first and, once parsing is done,
 * has it index ids and trim profiles.
 */
#include "strokes/StrokeTemplateDBReader.h"

#include <array>
#include <cstring>
#include <istream>

#include "strokes/SelectTemplateTable.h"
#include "strokes/StrokeTemplateDatabase.h"
#include "strokes/TemplateDataByteArrayBuffer.h"

namespace kelm {

// Little-endian fields from a byte stream. A read that finds too few bytes
// copies those that are left over the low bytes of its destination and fails
// the stream; every later read fails and leaves its destination alone.
class StrokeTemplateDBReader::Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes)
        : m_buffer(bytes.data(), bytes.size()), m_stream(&m_buffer) {}

    bool Good() const { return m_stream.good(); }
    std::uint64_t Consumed() const { return m_consumed; }

    void Read(std::uint8_t& value) { ReadLittleEndian(value); }
    void Read(std::int32_t& value) { ReadLittleEndian(value); }
    void Read(double& value) { ReadLittleEndian(value); }

private:
    template <typename T>
    void ReadLittleEndian(T& value) {
        if (!m_stream.good()) return;
        using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                        std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
        Bits bits;
        // Raw is pre-filled with the destination's own bytes in little-endian order, which is why
        // a short read replaces only the low bytes: a 4-byte value of 0 with two bytes left ends
        // up holding those two bytes in its low half.
        std::memcpy(&bits, &value, sizeof bits);
        std::array<unsigned char, sizeof(T)> raw;
        for (std::size_t i = 0; i < sizeof(T); ++i) raw[i] = static_cast<unsigned char>(bits >> (8 * i));
        m_stream.read(reinterpret_cast<char*>(raw.data()), sizeof(T));
        const auto got = static_cast<std::size_t>(m_stream.gcount());
        m_consumed += got;
        if (got == 0) return;
        bits = 0;
        // The value is reassembled from byte positions rather than memory layout, so the result is
        // the same on any host byte order.
        for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<Bits>(static_cast<Bits>(raw[i]) << (8 * i));
        std::memcpy(&value, &bits, sizeof bits);
    }

    TemplateDataByteArrayBuffer m_buffer;
    std::istream m_stream;
    std::uint64_t m_consumed = 0;
};

int StrokeTemplateDBReader::Load(int setId) {
    const auto table = SelectTemplateTable(setId);
    if (!table) return -1;
    return LoadBytes(*table);
}

int StrokeTemplateDBReader::LoadBytes(std::span<const std::uint8_t> bytes) {
    Input in(bytes);
    m_database->Clear();
    // The four leading bytes are read and discarded; their values are never checked.
    for (int i = 0; i < 4; ++i) {
        std::uint8_t magic = 0;
        in.Read(magic);
    }
    // The root id is read straight into the database, and Clear does not reset it, so data that
    // ends before this point leaves the previous set's root id in place.
    in.Read(m_database->MutableRootId());
    ReadGroups(in);
    ReadFallbacks(in);
    ReadTemplates(in);
    // Indexing comes after all reads because the root index and the fallback positions refer to
    // positions in the final template list.
    m_database->BuildIndex();
    // Trimming can rescale headLength and tailLength, which DrawSegment uses for its thickening
    // offsets.
    m_database->TrimProfiles();
    return 0;
}

// Each loop below reads records while the stream holds bytes: a count from
// damaged data can never make it append more records than there are bytes.
void StrokeTemplateDBReader::ReadGroups(Input& in) {
    std::int32_t count = 0;
    in.Read(count);
    for (std::int32_t i = 0; i < count && in.Good(); ++i) {
        const std::uint64_t before = in.Consumed();
        TemplateGroup group;
        in.Read(group.key);
        in.Read(group.flag1);
        in.Read(group.flag2);
        in.Read(group.value);
        // A record is kept if any of its fields got bytes; one cut short keeps default values for
        // the fields after the cut.
        if (in.Consumed() > before) m_database->MutableGroups().push_back(group);
    }
}

void StrokeTemplateDBReader::ReadFallbacks(Input& in) {
    std::int32_t count = 0;
    in.Read(count);
    for (std::int32_t i = 0; i < count && in.Good(); ++i) {
        const std::uint64_t before = in.Consumed();
        TemplateFallbackEntry entry;
        // The stored field order differs from the struct's declaration order: each reverse flag
        // comes before its side.
        in.Read(entry.startReverse);
        in.Read(entry.startSide);
        in.Read(entry.endReverse);
        in.Read(entry.endSide);
        in.Read(entry.templateId);
        entry.templatePosition = -1;
        if (in.Consumed() > before) m_database->MutableFallbacks().push_back(entry);
    }
}

void StrokeTemplateDBReader::ReadTemplates(Input& in) {
    std::int32_t count = 0;
    in.Read(count);
    for (std::int32_t i = 0; i < count && in.Good(); ++i) {
        const std::uint64_t before = in.Consumed();
        StrokeTemplate tpl;
        in.Read(tpl.id);
        in.Read(tpl.groupKey);
        in.Read(tpl.startReverse);
        in.Read(tpl.startTurn);
        in.Read(tpl.startSide);
        in.Read(tpl.endReverse);
        in.Read(tpl.endTurn);
        in.Read(tpl.endFlag3);
        in.Read(tpl.endNone);
        in.Read(tpl.endSide);
        std::int32_t sequenceCount = 0;
        in.Read(sequenceCount);
        // A negative sequence count or length reads nothing, as the loop condition fails at once.
        for (std::int32_t s = 0; s < sequenceCount && in.Good(); ++s) {
            std::int32_t length = 0;
            in.Read(length);
            std::vector<std::int32_t> codes;
            for (std::int32_t k = 0; k < length && in.Good(); ++k) {
                const std::uint64_t codeStart = in.Consumed();
                std::int32_t code = 0;
                in.Read(code);
                // A code that got at least one byte is kept, even if it was cut short.
                if (in.Consumed() > codeStart) codes.push_back(code);
            }
            // Empty sequences (stored with length 0, or cut off before their
            // first code) are dropped: an empty code list must match nothing.
            if (!codes.empty()) tpl.codeSequences.push_back(std::move(codes));
        }
        ReadTemplateSegments(in, tpl);
        // before was taken ahead of the whole template, code sequences and segments included, so
        // any byte read for it keeps the template.
        if (in.Consumed() > before) m_database->MutableTemplates().push_back(std::move(tpl));
    }
}

void StrokeTemplateDBReader::ReadTemplateSegments(Input& in, StrokeTemplate& tpl) {
    std::int32_t count = 0;
    in.Read(count);
    for (std::int32_t i = 0; i < count && in.Good(); ++i) {
        const std::uint64_t before = in.Consumed();
        TemplateSegment segment;
        in.Read(segment.angle);
        in.Read(segment.straightLength);
        in.Read(segment.pathLength);
        in.Read(segment.code);
        in.Read(segment.major);
        // On disk the body profile comes first, followed by the head length and head, then the
        // tail length and tail.
        ReadProfilePoints(in, segment.body);
        in.Read(segment.headLength);
        ReadProfilePoints(in, segment.head);
        in.Read(segment.tailLength);
        ReadProfilePoints(in, segment.tail);
        if (in.Consumed() > before) tpl.segments.push_back(std::move(segment));
    }
}

void StrokeTemplateDBReader::ReadProfilePoints(Input& in, std::vector<ProfilePoint>& points) {
    std::int32_t count = 0;
    in.Read(count);
    for (std::int32_t i = 0; i < count && in.Good(); ++i) {
        const std::uint64_t before = in.Consumed();
        ProfilePoint p;
        in.Read(p.t);
        in.Read(p.w1);
        in.Read(p.w2);
        in.Read(p.c);
        if (in.Consumed() > before) points.push_back(p);
    }
}

}  // namespace kelm
