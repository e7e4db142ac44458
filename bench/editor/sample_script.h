// The script the editor's benchmarks open, save and type into: what an author writes, the
// opening block, then dialogue lines, tags and label comments, mostly Japanese, CR LF line ends
// with a few lone CRs and LFs, about 10 MB as code page 932 bytes. Standard C++ on the core only,
// so the native and the Windows benchmarks use the same text.
#pragma once

#include "core/cp932.h"
#include "core/fragments.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace quillet {

inline constexpr std::size_t kScriptBytes = 10u << 20;

inline std::u16string makeScript() {
    std::u16string text = openingBlock();
    const std::u16string_view lines[] = {
        u"「<INDENT>おはよう、今日は雪が降っているね。</INDENT><P>\r\n",
        u"<!--- \" ともえ／制服・正面・にっこり \" --->\r\n<ACT NAME=\"人\" SRC=\"PDT\\CGTM10A.PDT\" "
        u"FOLDER=\"ORVIK\">\r\n",
        u"ともえ 「うん、学校まで一緒に歩こう」<P>\r\n",
        u"<BGM SRC=\"朝の光\">\r\n<BACKGROUND SRC=\"学校一階廊下\" FOLDER=\"ORVIK\">\r\n",
        u"　窓の外では、白い雪が静かに積もっていく。ｶﾀｶﾅ and ASCII words, ～①髙∥－\r\n",
        u"<SOUND SRC=\"チャイム\" FOLDER=\"ORVIK\">\r\n<NL>\r\n",
        u"a line with a lone LF\ninside, and a lone CR\rend\r\n",
    };
    const cp932::Encoded probe = cp932::encode(text);
    std::size_t bytes = probe.bytes.size();
    for (std::size_t i = 0; bytes < kScriptBytes; ++i) {
        const std::u16string_view line = lines[i % std::size(lines)];
        text += line;
        bytes += cp932::encode(line).bytes.size();
    }
    return text;
}

} // namespace quillet
