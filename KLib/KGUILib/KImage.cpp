/*
 * Loads pictures into 32-bit pixel memory, prepares their alpha and draws them. Load tries the
 * platform's PNG decoder first, then measures the file by its header, and decodes through GDI+
 * last. Both paths fill a bitmap made by Create, which goes through Clear and so resets the flags
 * and the path. A loaded picture holds plain colours; Premultiply must run before Draw can blend
 * by its alpha.
 */
#include "KImage.h"
#include "KGdiPlus.h"
#include "KMemDCPool.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <cstring>
#include <gdiplus.h>
#include <shlwapi.h>
#include <wincodec.h>

namespace
{
using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// The codec library is linked to the program, so it stays loaded; asking it for the decoder
// directly skips the registry search of a COM activation, which costs more than decoding one of a
// skin's small pictures and made the start twice as slow.
GetClassObjectFn CodecClassObject()
{
    // Looked up once and then kept. With a null result both WIC helpers report that they cannot
    // read the file, and Load goes on to GDI+.
    static const GetClassObjectFn get = [] {
        const HMODULE codecs = ::GetModuleHandleW(L"windowscodecs.dll");
        FARPROC proc = codecs ? ::GetProcAddress(codecs, "DllGetClassObject") : nullptr;
        return reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(proc));
    }();
    return get;
}

// Larger pictures are refused on every decoding path: one of them would take gigabytes.
const UINT kMaxDimension = 0x4000;

enum class Decoded
{
    Yes,
    No,      // not a picture this path reads: the general path may
    TooLarge // refused, whatever path would read it
};

bool IsTooLarge(UINT width, UINT height)
{
    // A side of 16384 still passes. With both sides at the limit the pixels take 16384 * 16384 * 4
    // bytes, or 1 GiB, so the byte counts computed from them fit into 32 bits.
    return width > kMaxDimension || height > kMaxDimension;
}

// The size a WIC decoder reads from a picture's header, without decoding its pixels; false when
// no decoder of the platform knows the format.
bool PeekSize(const std::wstring& path, UINT& width, UINT& height)
{
    const GetClassObjectFn get = CodecClassObject();
    KComPtr<IClassFactory> factory;
    KComPtr<IWICImagingFactory> imaging;
    if (!get || FAILED(get(CLSID_WICImagingFactory, IID_IClassFactory, factory.put_void())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IWICImagingFactory, imaging.put_void())))
        return false;
    KComPtr<IWICBitmapDecoder> decoder;
    KComPtr<IWICBitmapFrameDecode> frame;
    return SUCCEEDED(imaging->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                        WICDecodeMetadataCacheOnDemand, decoder.put())) &&
           SUCCEEDED(decoder->GetFrame(0, frame.put())) && SUCCEEDED(frame->GetSize(&width, &height));
}

// The platform's PNG decoder. No when this path cannot decode the file (another format, a damaged
// file): the caller then takes the general path, which also reports the error.
Decoded DecodePng(const std::wstring& path, CKImage& image)
{
    const GetClassObjectFn get = CodecClassObject();
    KComPtr<IClassFactory> factory;
    if (!get || FAILED(get(CLSID_WICPngDecoder, IID_IClassFactory, factory.put_void())))
        return Decoded::No;
    KComPtr<IStream> stream;
    if (FAILED(::SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                        FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream.put())))
        return Decoded::No;
    KComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateInstance(nullptr, IID_IWICBitmapDecoder, decoder.put_void())) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
        return Decoded::No;
    KComPtr<IWICBitmapFrameDecode> frame;
    KComPtr<IWICBitmapSource> pixels;
    UINT width = 0, height = 0;
    // Create raises on an empty size, so such a file is left to the general path here.
    if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)) || width == 0 ||
        height == 0)
        return Decoded::No;
    if (IsTooLarge(width, height))
        return Decoded::TooLarge;
    // Gives BGRA with plain, not premultiplied, colours, the same layout that the GDI+ path
    // writes.
    if (FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), pixels.put())))
        return Decoded::No;
    image.Create(int(width), int(height), 32);
    const UINT stride = width * 4;
    if (FAILED(pixels->CopyPixels(nullptr, stride, stride * height, image.GetBits())))
    {
        // Create has already made the bitmap, so partly copied pixels are dropped before the
        // general path tries.
        image.Clear();
        return Decoded::No;
    }
    return Decoded::Yes;
}
} // namespace

void CKImage::Load(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKImage::Load")
    Clear();
    const Decoded png = DecodePng(path, *this);
    if (png == Decoded::Yes)
    {
        // Set after the decoding, because Create clears the path.
        m_path = path;
        return;
    }
    // Measured before the general path decodes anything: it would take the memory first.
    UINT peekedWidth = 0, peekedHeight = 0;
    if (png == Decoded::TooLarge ||
        (PeekSize(path, peekedWidth, peekedHeight) && IsTooLarge(peekedWidth, peekedHeight)))
        throw K_WIN32_ERROR_CODE(ERROR_INVALID_DATA, KE_FILE_OPEN)
            .AddInfo(L"path", path)
            .AddInfo(L"largest side", int64_t(kMaxDimension), false);
    CKGdiPlus::EnsureStarted();
    Gdiplus::Bitmap source(path.c_str());
    Gdiplus::Status status = source.GetLastStatus();
    if (status != Gdiplus::Ok)
    {
        // Picks the error to report: if the file's attributes cannot be read, the system's own
        // reason, such as a missing file; if they can, the file is there but could not be read as
        // a picture.
        DWORD error = ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES
                          ? ::GetLastError()
                          : DWORD(ERROR_INVALID_DATA);
        throw K_WIN32_ERROR_CODE(error, KE_FILE_OPEN)
            .AddInfo(L"path", path)
            .AddInfo(L"status", status, false);
    }
    // Covers the formats that GDI+ opens but PeekSize could not measure.
    if (IsTooLarge(source.GetWidth(), source.GetHeight()))
        throw K_WIN32_ERROR_CODE(ERROR_INVALID_DATA, KE_FILE_OPEN)
            .AddInfo(L"path", path)
            .AddInfo(L"largest side", int64_t(kMaxDimension), false);
    const int width = int(source.GetWidth()), height = int(source.GetHeight());
    Create(width, height, 32);
    // With ImageLockModeUserInputBuf, GDI+ writes into the memory given by Scan0 and Stride, here
    // the bitmap's own, so no second copy is needed.
    Gdiplus::BitmapData data{};
    data.Width = UINT(width);
    data.Height = UINT(height);
    data.Stride = GetPitch();
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = m_bits;
    Gdiplus::Rect all(0, 0, width, height);
    status = source.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                             PixelFormat32bppARGB, &data);
    if (status != Gdiplus::Ok)
    {
        Clear();
        throw K_WIN32_ERROR_CODE(ERROR_INVALID_DATA, KE_FILE_OPEN)
            .AddInfo(L"path", path)
            .AddInfo(L"status", status, false);
    }
    source.UnlockBits(&data);
    m_path = path;
    KMETHOD_END
}

void CKImage::Create(int width, int height, int bitsPerPixel)
{
    KMETHOD_BEGIN(L"CKImage::Create")
    Clear();
    // Clear has already run, so a refused size leaves an empty picture and not the previous one.
    if (width <= 0 || height <= 0)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"width", width, false).AddInfo(L"height", height, false);
    void* bits = nullptr;
    m_bitmap = CKWindowServices::CreateDibSection(width, height, &bits);
    m_bits = static_cast<uint8_t*>(bits);
    m_width = width;
    m_height = height;
    // The depth is not passed to CreateDibSection, and GetPixel steps 4 bytes per pixel whatever
    // it is. It tells whether the fourth byte counts as alpha: Premultiply leaves pictures below
    // 32 alone. 24 stays 24, and 64 becomes 32.
    m_bpp = bitsPerPixel < 32 ? bitsPerPixel : 32;
    KMETHOD_END
}

// AlphaBlend expects colours already multiplied by their alpha: 200 at alpha 128 becomes 200 * 128
// / 255 = 100. A second pass would make it 50, which m_premultiplied prevents. A picture with
// alpha 255 throughout keeps m_transparent false, so that Draw can copy it.
void CKImage::Premultiply()
{
    KMETHOD_BEGIN(L"CKImage::Premultiply")
    if (!m_bits || m_bpp < 32 || m_premultiplied)
        return;
    bool transparent = false;
    uint8_t* p = m_bits;
    for (size_t i = 0, n = size_t(m_width) * size_t(m_height); i < n; ++i, p += 4)
    {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        transparent = true;
        p[0] = uint8_t(p[0] * a / 255);
        p[1] = uint8_t(p[1] * a / 255);
        p[2] = uint8_t(p[2] * a / 255);
    }
    m_transparent = transparent;
    m_premultiplied = true;
    KMETHOD_END
}

void CKImage::Clear()
{
    m_bitmap.reset();
    // The pixel memory belongs to the bitmap, so the pointer must go with it.
    m_bits = nullptr;
    m_width = m_height = m_bpp = 0;
    m_transparent = m_premultiplied = false;
    m_path.clear();
}

// Copying a picture to itself has to stop early, since Create would clear the source before its
// pixels are copied.
void CKImage::CopyFrom(const CKImage& other)
{
    KMETHOD_BEGIN(L"CKImage::CopyFrom")
    if (&other == this)
        return;
    if (other.IsEmpty())
    {
        Clear();
        return;
    }
    Create(other.m_width, other.m_height, other.m_bpp);
    std::memcpy(m_bits, other.m_bits, size_t(GetPitch()) * size_t(m_height));
    // Create has reset the flags and the path, so they are taken over after it.
    m_transparent = other.m_transparent;
    m_premultiplied = other.m_premultiplied;
    m_path = other.m_path;
    KMETHOD_END
}

void CKImage::Draw(HDC dc, const RECT& dest, const RECT& src, BYTE alpha, bool premultiplied) const
{
    KMETHOD_BEGIN(L"CKImage::Draw")
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    if (IsEmpty() || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Declared before the selection, so the bitmap leaves the context before mem ends.
    CKPooledDC mem;
    KSelectObject select(mem.get(), m_bitmap.get());
    // While m_transparent is false the picture is copied even with premultiplied set, so one with
    // alpha that has not gone through Premultiply comes out opaque. An alpha below 255 takes the
    // blend.
    if (alpha == 255 && (!m_transparent || !premultiplied))
    {
        // Opaque: a plain copy is exact and faster than a blend.
        if (dw == sw && dh == sh)
            ::BitBlt(dc, dest.left, dest.top, dw, dh, mem.get(), src.left, src.top, SRCCOPY);
        else
        {
            // COLORONCOLOR drops or repeats pixels without mixing their colours; the context's own
            // mode is put back afterwards.
            const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchBlt(dc, dest.left, dest.top, dw, dh, mem.get(), src.left, src.top, sw, sh, SRCCOPY);
            ::SetStretchBltMode(dc, oldMode);
        }
        return;
    }
    // The alpha argument fades the whole picture, on top of the alpha of each pixel that
    // AC_SRC_ALPHA turns on.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, BYTE(premultiplied ? AC_SRC_ALPHA : 0)};
    ::AlphaBlend(dc, dest.left, dest.top, dw, dh, mem.get(), src.left, src.top, sw, sh, blend);
    KMETHOD_END
}

void CKImage::Draw(HDC dc, int x, int y) const
{
    KMETHOD_BEGIN(L"CKImage::Draw")
    Draw(dc, RECT{x, y, x + m_width, y + m_height}, RECT{0, 0, m_width, m_height});
    KMETHOD_END
}

uint32_t CKImage::GetPixel(int x, int y) const
{
    // Outside the picture the result is 0, which a fully transparent black pixel gives too.
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    uint32_t v;
    // The bytes lie as blue, green, red, alpha, so the value reads 0xAARRGGBB, while a COLORREF
    // has red lowest. With a pitch of 40, the pixel at x 2, y 1 starts at 40 + 8 = 48.
    std::memcpy(&v, m_bits + size_t(y) * size_t(GetPitch()) + size_t(x) * 4, 4);
    return v;
}
