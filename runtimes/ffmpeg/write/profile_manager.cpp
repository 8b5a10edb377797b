// The profile manager: empty profiles for new files, and the codec
// catalogue as its IWMCodecInfo2 (one object answers for all three).
#include "object.h"
#include "wmsdk/results.h"
#include "write/codec_catalogue.h"
#include "write/codec_formats.h"
#include "write/write_profile.h"

#include <cstring>
#include <new>
#include <string>

namespace ffrt {
namespace {

// Builds the media type of one catalogue entry and reports its bit rate in bits per second. Both
// indexes must already be in range, as nothing is checked here. Video ignores the format index,
// having a single format; audio picks from its table and turns bytes into bits, so 16,000 bytes
// per second become 128,000.
wmrt::media_type codec_format(REFGUID type, DWORD codec, DWORD format, DWORD *bitrate) {
    if (type == WMMEDIATYPE_Video) {
        wmrt::media_type media = video_codec_format(*video_codecs()[codec]);
        *bitrate = wmrt::video_info(media).dwBitRate;
        return media;
    }
    wmrt::media_type media = audio_codec_formats(*audio_codecs()[codec])[format];
    *bitrate = wmrt::wave_format(media).nAvgBytesPerSec * 8;
    return media;
}

class profile_manager final : public IWMProfileManager, public IWMCodecInfo2, public object {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // IUnknown is reached through two bases, so it is always answered through the same one:
        // COM tells whether two pointers are one object by comparing their IUnknown.
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMProfileManager *>(this)},
                                  {IID_IWMProfileManager, static_cast<IWMProfileManager *>(this)},
                                  {IID_IWMCodecInfo, static_cast<IWMCodecInfo *>(this)},
                                  {IID_IWMCodecInfo2, static_cast<IWMCodecInfo2 *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version,
                                                 IWMProfile **profile) override {
        if (!profile)
            return E_POINTER;
        *profile = nullptr;
        // The version is only checked and has no effect on the profile made. The caller's pointer
        // is already null here, so a refusal leaves no stale value in it.
        if (version != WMT_VER_4_0 && version != WMT_VER_7_0 && version != WMT_VER_8_0 &&
            version != WMT_VER_9_0)
            return E_INVALIDARG;
        *profile = make_writable_profile();
        return *profile ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetCodecInfoCount(REFGUID type, DWORD *count) override {
        if (!count)
            return E_POINTER;
        // Any other stream type is refused and leaves the count untouched.
        if (type == WMMEDIATYPE_Video)
            *count = static_cast<DWORD>(video_codecs().size());
        else if (type == WMMEDIATYPE_Audio)
            *count = static_cast<DWORD>(audio_codecs().size());
        else
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCodecFormatCount(REFGUID type, DWORD codec,
                                                  DWORD *count) override {
        if (!count)
            return E_POINTER;
        // Must come before format_count, which indexes the audio catalogue without a check of its
        // own.
        if (!has_codec(type, codec))
            return E_INVALIDARG;
        *count = format_count(type, codec);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCodecFormat(REFGUID type, DWORD codec, DWORD format,
                                             IWMStreamConfig **config) override {
        if (!config)
            return E_POINTER;
        *config = nullptr;
        // The order matters: the codec index is proved valid before format_count uses it to look
        // up the table.
        if (!has_codec(type, codec) || format >= format_count(type, codec))
            return E_INVALIDARG;
        // The record carries just the type and its bit rate; its other fields keep their defaults.
        stream_record record;
        record.type = codec_format(type, codec, format, &record.bitrate);
        *config = make_stream_config(record);
        return *config ? S_OK : E_OUTOFMEMORY;
    }

    // With no buffer, the units the name needs (its terminator included);
    // with a buffer too short for it, ASF_E_BUFFERTOOSMALL and that need.
    HRESULT STDMETHODCALLTYPE GetCodecName(REFGUID type, DWORD codec, WCHAR *name,
                                           DWORD *size) override {
        if (!size)
            return E_POINTER;
        if (!has_codec(type, codec))
            return E_INVALIDARG;
        std::u16string text =
            type == WMMEDIATYPE_Video ? video_codecs()[codec]->name : audio_codecs()[codec]->name;
        // Counted in UTF-16 units, not bytes: a name of 10 units needs 11. A buffer of 10 gets
        // nothing copied, and the size comes back as 11.
        DWORD needed = static_cast<DWORD>(text.size() + 1);
        if (name && *size < needed) {
            *size = needed;
            return wmrt::ASF_E_BUFFERTOOSMALL;
        }
        // c_str() ends in a terminator, so copying the needed units brings it along. With no
        // buffer the call succeeds and only reports the size.
        if (name)
            std::memcpy(name, text.c_str(), needed * sizeof(WCHAR));
        *size = needed;
        return S_OK;
    }

  private:
    // Types other than video and audio have no codecs, so code that runs after this check may
    // treat whatever is not video as audio.
    static bool has_codec(REFGUID type, DWORD codec) {
        if (type == WMMEDIATYPE_Video)
            return codec < video_codecs().size();
        if (type == WMMEDIATYPE_Audio)
            return codec < audio_codecs().size();
        return false;
    }
    // A video codec offers one format, whose geometry, frame time and bit
    // rate its user sets; an audio codec its table.
    static DWORD format_count(REFGUID type, DWORD codec) {
        if (type == WMMEDIATYPE_Video)
            return 1;
        return static_cast<DWORD>(audio_codec_formats(*audio_codecs()[codec]).size());
    }
};

} // namespace

// Returns null when memory runs out instead of throwing.
IWMProfileManager *make_profile_manager() {
    return new (std::nothrow) profile_manager();
}

} // namespace ffrt
