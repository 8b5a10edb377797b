/* Asks the Windows Media runtime and the media detector directly what the
 * library will meet: output formats, sample sizes and times, seeking, the
 * header attributes and the writing side's objects. Every line starts with
 * "rt" and carries the HRESULT of the call it describes. */
#define COBJMACROS
#include <initguid.h>

#include <windows.h>

#include <qedit.h>
#include <uuids.h>
#include <wmsdk.h>
/* After the DirectShow types it builds on: VIDEOINFOHEADER. */
#include <amvideo.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "scenarios.h"

/* Not declared by the toolchain's headers. */
DEFINE_GUID(rt_format_video_info, 0x05589f80, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55,
            0x59, 0x5a);
/* describe_output compares a format type with these two to learn which structure the format block
   holds. */
DEFINE_GUID(rt_format_wave, 0x05589f81, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59,
            0x5a);

/* The entry points are looked up by name at run time, so the program still starts where
   wmvcore.dll is absent and can report that. These types must match the real signatures, calling
   convention included. */
typedef HRESULT(WINAPI *create_sync_reader_fn)(IUnknown *, DWORD, IWMSyncReader **);
typedef HRESULT(WINAPI *create_writer_fn)(IUnknown *, IWMWriter **);
typedef HRESULT(WINAPI *create_profile_manager_fn)(IWMProfileManager **);

/* Prints the file-level attributes; returns "Duration" in 100-ns units. */
static QWORD header_attributes(IWMSyncReader *reader) {
    IWMHeaderInfo *header = NULL;
    HRESULT hr = IWMSyncReader_QueryInterface(reader, &IID_IWMHeaderInfo, (void **)&header);
    printf("rt header-info 0x%08lx\n", (unsigned long)hr);
    if (FAILED(hr))
        return 0;
    /* Stream 0 stands for the file as a whole. The length goes in as the buffer's size and comes
       back as the attribute's size, so it is set anew before each call; 8 is the size of a QWORD. */
    WORD stream = 0, length = 8;
    WMT_ATTR_DATATYPE type;
    QWORD duration = 0;
    hr = IWMHeaderInfo_GetAttributeByName(header, &stream, L"Duration", &type, (BYTE *)&duration,
                                          &length);
    /* Dividing by 1e7 turns 100-ns units into seconds: 25000000 prints as 2.5000000. */
    printf("rt duration 0x%08lx %.7f\n", (unsigned long)hr, (double)duration / 1e7);
    BOOL seekable = 0;
    length = 4;
    hr = IWMHeaderInfo_GetAttributeByName(header, &stream, L"Seekable", &type, (BYTE *)&seekable,
                                          &length);
    printf("rt seekable 0x%08lx %ld\n", (unsigned long)hr, (long)seekable);
    static const WCHAR *const texts[] = {L"Title",       L"Author",   L"Copyright",
                                         L"Description", L"WM/Genre", L"WM/Year"};
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; i++) {
        /* A null buffer asks for the size only, so the last number printed is the attribute's
           length in bytes, not its text. */
        length = 0;
        hr = IWMHeaderInfo_GetAttributeByName(header, &stream, texts[i], &type, NULL, &length);
        printf("rt attribute %ls 0x%08lx %u\n", texts[i], (unsigned long)hr, length);
    }
    IWMHeaderInfo_Release(header);
    return duration;
}

/* Prints the output's media type and remembers its stream kind. */
static int describe_output(IWMSyncReader *reader, DWORD output, long *width, long *height,
                           long *bits) {
    IWMOutputMediaProps *props = NULL;
    HRESULT hr = IWMSyncReader_GetOutputProps(reader, output, &props);
    if (FAILED(hr)) {
        printf("rt output %lu props 0x%08lx\n", (unsigned long)output, (unsigned long)hr);
        return 0;
    }
    DWORD size = 0;
    /* The first call, with a null buffer, yields the size and the second fills the buffer. The
       format block lies in the same allocation, behind the structure, so pbFormat points into it
       and one free releases both. */
    IWMOutputMediaProps_GetMediaType(props, NULL, &size);
    /* At least one byte is requested, so a null result can only mean that memory ran out. */
    WM_MEDIA_TYPE *type = calloc(1, size ? size : 1);
    hr = type ? IWMOutputMediaProps_GetMediaType(props, type, &size) : E_OUTOFMEMORY;
    IWMOutputMediaProps_Release(props);
    /* The value returned: 1 for video, 2 for audio, 0 for other kinds or a failure. Width, height
       and bits are written for video only. */
    int kind = 0;
    /* Success is tested first because type may be null after a failure. The format type is
       compared before the cast since the major type alone does not fix the layout of pbFormat. */
    if (SUCCEEDED(hr) && IsEqualGUID(&type->majortype, &WMMEDIATYPE_Video) &&
        IsEqualGUID(&type->formattype, &rt_format_video_info)) {
        const VIDEOINFOHEADER *info = (const VIDEOINFOHEADER *)type->pbFormat;
        *width = info->bmiHeader.biWidth;
        *height = info->bmiHeader.biHeight;
        *bits = info->bmiHeader.biBitCount;
        /* The height keeps its sign: in a bitmap header a positive one means that the bottom row
           comes first. */
        printf("rt output %lu video %ld %ld %u compression 0x%08lx image %lu subtype %08lx\n",
               (unsigned long)output, *width, *height, info->bmiHeader.biBitCount,
               (unsigned long)info->bmiHeader.biCompression,
               (unsigned long)info->bmiHeader.biSizeImage, (unsigned long)type->subtype.Data1);
        kind = 1;
    } else if (SUCCEEDED(hr) && IsEqualGUID(&type->majortype, &WMMEDIATYPE_Audio) &&
               IsEqualGUID(&type->formattype, &rt_format_wave)) {
        const WAVEFORMATEX *wave = (const WAVEFORMATEX *)type->pbFormat;
        printf("rt output %lu audio %u %u %lu %lu %u %u %u\n", (unsigned long)output,
               wave->wFormatTag, wave->nChannels, (unsigned long)wave->nSamplesPerSec,
               (unsigned long)wave->nAvgBytesPerSec, wave->nBlockAlign, wave->wBitsPerSample,
               wave->cbSize);
        kind = 2;
    } else {
        printf("rt output %lu other 0x%08lx\n", (unsigned long)output, (unsigned long)hr);
    }
    free(type);
    DWORD max = 0;
    hr = IWMSyncReader_GetMaxOutputSampleSize(reader, output, &max);
    printf("rt output %lu max-sample-size 0x%08lx %lu\n", (unsigned long)output, (unsigned long)hr,
           (unsigned long)max);
    return kind;
}

/* The first samples of one stream after a SetRange to start. */
static void sample_times(IWMSyncReader *reader, WORD stream, const char *label, QWORD start,
                         int count) {
    /* A duration of 0 sets no end, so reading may continue to the end of the file. */
    HRESULT hr = IWMSyncReader_SetRange(reader, start, 0);
    printf("rt %s-range %.7f 0x%08lx\n", label, (double)start / 1e7, (unsigned long)hr);
    for (int i = 0; SUCCEEDED(hr) && i < count; i++) {
        INSSBuffer *sample = NULL;
        QWORD time = 0, duration = 0;
        DWORD flags = 0, output = 0, length = 0;
        WORD number = 0;
        BYTE *data = NULL;
        hr = IWMSyncReader_GetNextSample(reader, stream, &sample, &time, &duration, &flags, &output,
                                         &number);
        /* The end of the stream arrives as a failure code too. With two samples left and a count
           of 4, the lines are 0, 1 and then "2 end" with the code. */
        if (FAILED(hr)) {
            printf("rt %s %d end 0x%08lx\n", label, i, (unsigned long)hr);
            break;
        }
        INSSBuffer_GetBufferAndLength(sample, &data, &length);
        printf("rt %s %d %.7f %.7f %lu\n", label, i, (double)time / 1e7, (double)duration / 1e7,
               (unsigned long)length);
        /* Released before the next read, as the data pointer is needed only for the line above. */
        INSSBuffer_Release(sample);
    }
}

/* Opens the file with the sync reader and reports what it delivers. */
static void reader_facts(create_sync_reader_fn create, const WCHAR *file, int seeks,
                         char **seek_seconds) {
    IWMSyncReader *reader = NULL;
    HRESULT hr = create(NULL, 0, &reader);
    printf("rt create-reader 0x%08lx\n", (unsigned long)hr);
    if (FAILED(hr))
        return;
    hr = IWMSyncReader_Open(reader, file);
    printf("rt open 0x%08lx\n", (unsigned long)hr);
    /* A file that does not open skips to the Release at the end, since the reader exists by then. */
    if (SUCCEEDED(hr)) {
        QWORD duration = header_attributes(reader);
        DWORD outputs = 0;
        IWMSyncReader_GetOutputCount(reader, &outputs);
        printf("rt outputs %lu\n", (unsigned long)outputs);
        long width = 0, height = 0, bits = 0;
        for (DWORD output = 0; output < outputs; output++) {
            WORD stream = 0;
            /* Outputs and streams are numbered separately: the media type is asked by output, the
               samples are read by stream. */
            IWMSyncReader_GetStreamNumberForOutput(reader, output, &stream);
            int kind = describe_output(reader, output, &width, &height, &bits);
            if (kind == 1) {
                /* Bits are rounded up to whole bytes. A width of 322 at 24 bits gives a row of 966
                   bytes, padded to 968; with 320 both are 960. Set against the image and sample
                   sizes, the two numbers tell whether rows are padded. */
                long row = width * ((bits + 7) / 8);
                printf("rt video-row %ld padded %ld\n", row, (row + 3) & ~3L);
                /* Each sample_times call sets its own range first, so none depends on where the
                   one before stopped. */
                sample_times(reader, stream, "video", 0, 4);
                sample_times(reader, stream, "video-from-1s", 10000000, 2);
                /* Just before the end, and at the end itself. */
                sample_times(reader, stream, "video-before-end", duration - 50000, 2);
                /* One read is enough here: it gives either a last sample or the code for the end. */
                sample_times(reader, stream, "video-at-end", duration, 1);
                /* Seconds become 100-ns units, so 1.5 gives 15000000. Adding 0.5 rounds to the
                   nearest unit; the cast alone would cut a product just below a whole number down
                   by one. */
                for (int i = 0; i < seeks; i++)
                    sample_times(reader, stream, "video-at",
                                 (QWORD)(atof(seek_seconds[i]) * 1e7 + 0.5), 1);
            } else if (kind == 2) {
                sample_times(reader, stream, "audio", 0, 3);
            }
        }
        IWMSyncReader_Close(reader);
    }
    IWMSyncReader_Release(reader);
}

static void writer_facts(create_writer_fn create_writer, create_profile_manager_fn create_manager) {
    IWMWriter *writer = NULL;
    HRESULT hr = create_writer(NULL, &writer);
    printf("rt create-writer 0x%08lx\n", (unsigned long)hr);
    /* Only the creation is of interest, so the writer is released without being used. */
    if (SUCCEEDED(hr))
        IWMWriter_Release(writer);
    IWMProfileManager *manager = NULL;
    hr = create_manager(&manager);
    printf("rt create-profile-manager 0x%08lx\n", (unsigned long)hr);
    /* The empty profile and the codec information are both obtained from the manager, so nothing
       is left to ask without it. */
    if (FAILED(hr))
        return;
    IWMProfile *profile = NULL;
    hr = IWMProfileManager_CreateEmptyProfile(manager, WMT_VER_9_0, &profile);
    printf("rt create-empty-profile 0x%08lx\n", (unsigned long)hr);
    if (SUCCEEDED(hr))
        IWMProfile_Release(profile);
    IWMCodecInfo *codecs = NULL;
    /* Codec information is a second interface of the manager. It carries its own reference and is
       released apart from it. */
    hr = IWMProfileManager_QueryInterface(manager, &IID_IWMCodecInfo, (void **)&codecs);
    printf("rt codec-info 0x%08lx\n", (unsigned long)hr);
    if (SUCCEEDED(hr))
        IWMCodecInfo_Release(codecs);
    IWMProfileManager_Release(manager);
}

static void detector_facts(const WCHAR *file) {
    IMediaDet *detector = NULL;
    /* Needs COM to be initialized on this thread, which scenario_runtime does before it calls
       here. */
    HRESULT hr = CoCreateInstance(&CLSID_MediaDet, NULL, CLSCTX_INPROC_SERVER, &IID_IMediaDet,
                                  (void **)&detector);
    printf("rt detector 0x%08lx\n", (unsigned long)hr);
    if (FAILED(hr))
        return;
    /* The property takes a BSTR, which carries its length in front of the text, so a plain wide
       string will not do. The caller still owns it after the call and frees it whether or not the
       file was accepted. */
    BSTR name = SysAllocString(file);
    hr = IMediaDet_put_Filename(detector, name);
    SysFreeString(name);
    printf("rt detector-file 0x%08lx\n", (unsigned long)hr);
    LONG streams = 0;
    if (SUCCEEDED(hr)) {
        hr = IMediaDet_get_OutputStreams(detector, &streams);
        printf("rt detector-streams 0x%08lx %ld\n", (unsigned long)hr, (long)streams);
    }
    /* hr holds the last result from above, so a refused file or a failed stream count skips the
       loop. */
    for (LONG i = 0; SUCCEEDED(hr) && i < streams; i++) {
        AM_MEDIA_TYPE type;
        memset(&type, 0, sizeof type);
        /* The type, rate and length all refer to the current stream, so it is selected first. A
           failure ends the loop instead of skipping to the next stream. */
        if (FAILED(IMediaDet_put_CurrentStream(detector, i)) ||
            FAILED(IMediaDet_get_StreamMediaType(detector, &type)))
            break;
        double rate = 0, length = 0;
        /* The frame rate is asked for video only. For other streams the line shows this E_FAIL and
           a rate of 0, which are not answers from the detector. */
        HRESULT rate_hr = E_FAIL;
        if (IsEqualGUID(&type.majortype, &MEDIATYPE_Video))
            rate_hr = IMediaDet_get_FrameRate(detector, &rate);
        HRESULT length_hr = IMediaDet_get_StreamLength(detector, &length);
        printf("rt detector-stream %ld %s rate 0x%08lx %.6f length 0x%08lx %.7f\n", (long)i,
               IsEqualGUID(&type.majortype, &MEDIATYPE_Video)   ? "video"
               : IsEqualGUID(&type.majortype, &MEDIATYPE_Audio) ? "audio"
                                                                : "other",
               (unsigned long)rate_hr, rate, (unsigned long)length_hr, length);
        /* The caller owns the format block and the optional interface pointer inside a media type,
           so both are given back for each stream. */
        if (type.cbFormat)
            CoTaskMemFree(type.pbFormat);
        if (type.pUnk)
            IUnknown_Release(type.pUnk);
    }
    IMediaDet_Release(detector);
}

int scenario_runtime(int argc, char **argv) {
    if (argc < 1)
        return exit_usage;
    /* main runs this scenario before it would load tessra.dll, so the facts come from the runtime
       alone. */
    HMODULE runtime = LoadLibraryA("wmvcore.dll");
    printf("rt wmvcore %s\n", runtime ? "loaded" : "missing");
    if (!runtime)
        return exit_failed;
    /* The cast passes through void (*)(void) because compilers may warn about a direct cast
       between unlike function types. */
    create_sync_reader_fn create_reader =
        (create_sync_reader_fn)(void (*)(void))GetProcAddress(runtime, "WMCreateSyncReader");
    create_writer_fn create_writer =
        (create_writer_fn)(void (*)(void))GetProcAddress(runtime, "WMCreateWriter");
    create_profile_manager_fn create_manager =
        (create_profile_manager_fn)(void (*)(void))GetProcAddress(runtime,
                                                                  "WMCreateProfileManager");
    /* Printed before the check below, so the line shows which entry point is absent.
       WMCreateIndexer is only looked for; the run goes on without it. */
    printf("rt entry-points %d %d %d %d\n", create_reader != NULL,
           GetProcAddress(runtime, "WMCreateIndexer") != NULL, create_writer != NULL,
           create_manager != NULL);
    if (!create_reader || !create_writer || !create_manager)
        return exit_failed;
    /* Paired with CoUninitialize below. The three functions in between release their interfaces
       before they return, so none outlives COM. */
    CoInitialize(NULL);
    WCHAR file[MAX_PATH];
    /* The length -1 marks the source as null-terminated, so the terminator is converted as well. */
    MultiByteToWideChar(CP_ACP, 0, argv[0], -1, file, MAX_PATH);
    /* The arguments after the file are seek times: with "clip.wmv 1.5 3" argc is 3 and two times
       are passed on. */
    reader_facts(create_reader, file, argc - 1, argv + 1);
    detector_facts(file);
    writer_facts(create_writer, create_manager);
    CoUninitialize();
    return exit_ok;
}
