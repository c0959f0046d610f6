/*
 * Maps Firebird's numeric character set ids to a description of each set: its Firebird name, an
 * encoding name, a code page number and a flag that is true only for UNICODE_FSS and UTF8. The
 * table is a compile-time constant; the lookup walks it and hands out a copy, so callers share no
 * changeable state. Some sets have the same code page (GB_2312 and GBK both have 936), so a code
 * page does not lead back to one id.
 */
#include "character_sets.h"

#include <array>

namespace nuvro {

namespace {

// The id is stored with its set because the numbers have gaps: 9 follows 6, so from the eighth row
// on an entry's position is no longer its id.
struct TCharacterSetEntry {
    int Id;
    TCharacterSet CharacterSet;
};

// NONE and OCTETS carry no declared encoding: they hold what a Windows program wrote in its
// ANSI code page.
constexpr std::array CharacterSets{
    TCharacterSetEntry{0, {"NONE", "", 0, false}},
    TCharacterSetEntry{1, {"OCTETS", "", 0, false}},
    TCharacterSetEntry{2, {"ASCII", "ASCII", 20127, false}},
    TCharacterSetEntry{3, {"UNICODE_FSS", "UTF-8", 65001, true}},
    TCharacterSetEntry{4, {"UTF8", "UTF-8", 65001, true}},
    TCharacterSetEntry{5, {"SJIS_0208", "SHIFT_JIS", 932, false}},
    TCharacterSetEntry{6, {"EUCJ_0208", "EUC-JP", 20932, false}},
    TCharacterSetEntry{9, {"DOS737", "CP737", 737, false}},
    TCharacterSetEntry{10, {"DOS437", "CP437", 437, false}},
    TCharacterSetEntry{11, {"DOS850", "CP850", 850, false}},
    TCharacterSetEntry{12, {"DOS865", "CP865", 865, false}},
    TCharacterSetEntry{13, {"DOS860", "CP860", 860, false}},
    TCharacterSetEntry{14, {"DOS863", "CP863", 863, false}},
    TCharacterSetEntry{15, {"DOS775", "CP775", 775, false}},
    TCharacterSetEntry{16, {"DOS858", "IBM858", 858, false}},
    TCharacterSetEntry{17, {"DOS862", "CP862", 862, false}},
    TCharacterSetEntry{18, {"DOS864", "CP864", 864, false}},
    TCharacterSetEntry{21, {"ISO8859_1", "ISO-8859-1", 28591, false}},
    TCharacterSetEntry{22, {"ISO8859_2", "ISO-8859-2", 28592, false}},
    TCharacterSetEntry{23, {"ISO8859_3", "ISO-8859-3", 28593, false}},
    TCharacterSetEntry{34, {"ISO8859_4", "ISO-8859-4", 28594, false}},
    TCharacterSetEntry{35, {"ISO8859_5", "ISO-8859-5", 28595, false}},
    TCharacterSetEntry{36, {"ISO8859_6", "ISO-8859-6", 28596, false}},
    TCharacterSetEntry{37, {"ISO8859_7", "ISO-8859-7", 28597, false}},
    TCharacterSetEntry{38, {"ISO8859_8", "ISO-8859-8", 28598, false}},
    TCharacterSetEntry{39, {"ISO8859_9", "ISO-8859-9", 28599, false}},
    TCharacterSetEntry{40, {"ISO8859_13", "ISO-8859-13", 28603, false}},
    TCharacterSetEntry{44, {"KSC_5601", "EUC-KR", 949, false}},
    TCharacterSetEntry{45, {"DOS852", "CP852", 852, false}},
    TCharacterSetEntry{46, {"DOS857", "CP857", 857, false}},
    TCharacterSetEntry{47, {"DOS861", "CP861", 861, false}},
    TCharacterSetEntry{48, {"DOS866", "CP866", 866, false}},
    TCharacterSetEntry{49, {"DOS869", "CP869", 869, false}},
    TCharacterSetEntry{51, {"WIN1250", "CP1250", 1250, false}},
    TCharacterSetEntry{52, {"WIN1251", "CP1251", 1251, false}},
    TCharacterSetEntry{53, {"WIN1252", "CP1252", 1252, false}},
    TCharacterSetEntry{54, {"WIN1253", "CP1253", 1253, false}},
    TCharacterSetEntry{55, {"WIN1254", "CP1254", 1254, false}},
    TCharacterSetEntry{56, {"BIG_5", "BIG5", 950, false}},
    TCharacterSetEntry{57, {"GB_2312", "GB2312", 936, false}},
    TCharacterSetEntry{58, {"WIN1255", "CP1255", 1255, false}},
    TCharacterSetEntry{59, {"WIN1256", "CP1256", 1256, false}},
    TCharacterSetEntry{60, {"WIN1257", "CP1257", 1257, false}},
    TCharacterSetEntry{63, {"KOI8R", "KOI8-R", 20866, false}},
    TCharacterSetEntry{64, {"KOI8U", "KOI8-U", 21866, false}},
    TCharacterSetEntry{65, {"WIN1258", "CP1258", 1258, false}},
    TCharacterSetEntry{66, {"TIS620", "TIS-620", 874, false}},
    TCharacterSetEntry{67, {"GBK", "GBK", 936, false}},
    TCharacterSetEntry{68, {"CP943C", "CP932", 932, false}},
    TCharacterSetEntry{69, {"GB18030", "GB18030", 54936, false}},
};

} // namespace

// id must be the bare character set number. A column subtype that still carries a collation in its
// high byte, such as 4 + 256 = 260, matches no row.
std::optional<TCharacterSet> CharacterSetById(int id) {
    for (const auto& entry : CharacterSets) {
        // The first match wins, so ids must stay unique, while the order of the rows does not
        // affect the result. Id 52, for example, gives WIN1251 with code page 1251.
        if (entry.Id == id) {
            return entry.CharacterSet;
        }
    }
    // Reached for an id in one of the gaps, such as 7, for a negative one and for one above 69;
    // the caller decides how to treat such text.
    return std::nullopt;
}

} // namespace nuvro
