#include "convert/output_chapters.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>

bool CopyChapters(const AVFormatContext* in, AVFormatContext* out, int64_t originUs, int64_t endUs)
{
    if (!in || !out || in->nb_chapters == 0 || out->nb_chapters != 0)
        return true;
    auto** list = static_cast<AVChapter**>(av_calloc(in->nb_chapters, sizeof(AVChapter*)));
    if (!list)
        return false;
    // The output context owns the list and what it holds from here on.
    out->chapters = list;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* src = in->chapters[i];
        const int64_t origin = av_rescale_q(originUs, AV_TIME_BASE_Q, src->time_base);
        // A chapter that ends before the output begins is not in it.
        if (src->end != AV_NOPTS_VALUE && src->end <= origin)
            continue;
        // Nor one that begins where it has ended.
        const int64_t end =
            endUs == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(endUs, AV_TIME_BASE_Q, src->time_base);
        if (end != AV_NOPTS_VALUE && src->start >= end)
            continue;
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            return false;
        chapter->id = src->id;
        chapter->time_base = src->time_base;
        chapter->start = std::max<int64_t>(0, src->start - origin);
        chapter->end = src->end == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : src->end - origin;
        if (end != AV_NOPTS_VALUE && (chapter->end == AV_NOPTS_VALUE || chapter->end > end - origin))
            chapter->end = end - origin;
        list[out->nb_chapters++] = chapter;
        if (av_dict_copy(&chapter->metadata, src->metadata, 0) < 0)
            return false;
    }
    return true;
}
