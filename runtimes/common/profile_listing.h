// The part of IWMProfile that every profile answers alike: QueryInterface
// for IUnknown and IWMProfile, GetStreamCount, and GetStream handing out a
// new configuration of one stream. A profile derives from
// profile_listing<itself> (and from its reference count) and gives
//   HRESULT count_profile_streams(DWORD &count)
//       S_OK with its number of streams, or why it has none to list;
//   IWMStreamConfig *make_profile_stream(DWORD index)
//       a new configuration of stream `index` (below the count), null when
//       memory runs out.
// It may also give, to see each call before anything is checked (the
// simulated runtime logs calls there and fails the ones it is told to):
//   std::optional<HRESULT> on_profile_query(REFIID iid, void **out)
//   std::optional<HRESULT> on_profile_call(const char *method, const DWORD *index)
// An object that answers for more interfaces than the profile overrides
// QueryInterface with its own.
#ifndef TESSRA_RUNTIMES_COMMON_PROFILE_LISTING_H
#define TESSRA_RUNTIMES_COMMON_PROFILE_LISTING_H

#include "com_object.h"

#include <optional>

namespace wmrt {

template <typename Owner> class profile_listing : public IWMProfile {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (std::optional<HRESULT> answered = owner().on_profile_query(iid, out))
            return *answered;
        return query_table(owner(), iid, out,
                           {{IID_IUnknown, static_cast<IWMProfile *>(this)},
                            {IID_IWMProfile, static_cast<IWMProfile *>(this)}});
    }

    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD *count) override {
        if (std::optional<HRESULT> answered =
                owner().on_profile_call("IWMProfile::GetStreamCount", nullptr))
            return *answered;
        if (!count)
            return E_POINTER;
        return owner().count_profile_streams(*count);
    }

    HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig **config) override {
        if (config)
            *config = nullptr;
        if (std::optional<HRESULT> answered =
                owner().on_profile_call("IWMProfile::GetStream", &index))
            return *answered;
        if (!config)
            return E_POINTER;
        DWORD count = 0;
        HRESULT listed = owner().count_profile_streams(count);
        if (FAILED(listed))
            return listed;
        if (index >= count)
            return E_INVALIDARG;
        *config = owner().make_profile_stream(index);
        return *config ? S_OK : E_OUTOFMEMORY;
    }

    // No call is seen first unless the owner says otherwise.
    std::optional<HRESULT> on_profile_query(REFIID, void **) { return std::nullopt; }
    std::optional<HRESULT> on_profile_call(const char *, const DWORD *) { return std::nullopt; }

  protected:
    ~profile_listing() = default;

  private:
    Owner &owner() { return static_cast<Owner &>(*this); }
};

} // namespace wmrt

#endif
