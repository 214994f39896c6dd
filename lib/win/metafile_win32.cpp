/* Enhanced metafiles: recording in memory, loading and converting, writing out, playing into
 * another drawing context, and printing centred on a page. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

// Inches in a millimetre, the unit GetDeviceCaps uses for HORZSIZE and VERTSIZE: 210 mm gives
// about 8.27 inches.
const double inch_per_mm = 0.03937007874015748;
const double inch_per_frame_unit = 0.0003937007874015748;   /* a hundredth of a millimetre */

/* The printer on which older metafiles are measured when converted; "" for none. */
char refprinter[256] = "VistrelNT";

/* The picture size in inches from the metafile's frame; false when the header cannot be read. */
bool picture_size(HENHMETAFILE emf, double *width, double *height)
{
    ENHMETAHEADER h;
    // Frame units are hundredths of a millimetre; no metafile or an unreadable header gives false
    // and leaves the sizes unset.
    if (!emf || GetEnhMetaFileHeader(emf, sizeof h, &h) == 0) return false;
    *width = (h.rclFrame.right - h.rclFrame.left) * inch_per_frame_unit;
    *height = (h.rclFrame.bottom - h.rclFrame.top) * inch_per_frame_unit;
    return true;
}

/* The metafile's bytes in a fresh block (*size of them); 0, or -1 no memory or no bytes. */
int emf_bytes(HENHMETAFILE emf, unsigned char **block, UINT *size)
{
    *size = emf ? GetEnhMetaFileBits(emf, 0, nullptr) : 0;
    // The first call, with no buffer, only asks the size; a zero size, no metafile or no memory
    // gives -1 before any copy.
    if (*size == 0 || !klm_mem_alloc(block, *size, "win_emf_write")) return -1;
    if (GetEnhMetaFileBits(emf, *size, *block) != *size) {
        klm_mem_free(block, "win_emf_write");
        return -1;
    }
    return 0;
}

} // namespace

// The clipboard stays open, even when no metafile is on it; the caller closes it with
// win_emf_clipboard_close or win_emf_close.
void *win_emf_clipboard_ex(int owner_desktop)
{
    if (!OpenClipboard(owner_desktop ? GetDesktopWindow() : nullptr)) return nullptr;
    return GetClipboardData(CF_ENHMETAFILE);
}

void *win_emf_clipboard(void)
{
    return win_emf_clipboard_ex(1);
}

int win_emf_clipboard_close(void)
{
    return CloseClipboard() != 0;
}

void *win_emf_create(double width, double height)
{
    // Inches become frame units, hundredths of a millimetre: 2 inches gives 5080. A negative width
    // passes no frame, so GDI sizes it from what is drawn.
    RECT frame = {0, 0, (LONG)(width * 2540), (LONG)(height * 2540)};
    return CreateEnhMetaFileA(nullptr, nullptr, width < 0 ? nullptr : &frame, nullptr);
}

void *win_emf_close_created_metafile(void *context)
{
    return CloseEnhMetaFile((HDC)context);
}

void *win_emf_from_file(const char *path)
{
    wchar16 w[KPLAT_WPATHMAX];
    if (kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0) return nullptr;
    return GetEnhMetaFileW((const wchar_t *)w);
}

void *win_emf_from_metafile(const char *path)
{
    static const char label[] = "win_emf_from_file_ex";
    double size = kfile_size(path);
    // Old-style metafile bytes; empty files and sizes that a UINT cannot hold are refused.
    if (size <= 0 || size >= 4294967295.0) return nullptr;
    unsigned char *bits = nullptr;
    klm_mem_alloc_warn(&bits, (uint64_t)size, label, 10);
    FILE *f = kplat_fopen(path, "rb");
    if (!f || fread(bits, 1, (size_t)size, f) != (size_t)size) {
        if (f) fclose(f);
        klm_mem_free(&bits, label);
        return nullptr;
    }
    fclose(f);
    METAFILEPICT mfp = {MM_ANISOTROPIC, 0, 0, nullptr};
    // With no reference printer set, the conversion gets null instead of a printer context.
    HDC ref = refprinter[0] ? CreateDCA("WINSPOOL", refprinter, nullptr, nullptr) : nullptr;
    HENHMETAFILE emf = SetWinMetaFileBits((UINT)size, bits, ref, &mfp);
    klm_mem_free(&bits, label);
    if (ref) DeleteDC(ref);
    return emf;
}

// Sets the printer that later conversions measure on; null or an empty name leaves none, and names
// beyond 255 characters are cut.
void win_emf_set_reference_printer(const char *printer)
{
    refprinter[0] = '\0';
    if (printer) {
        strncpy(refprinter, printer, sizeof refprinter - 1);
        refprinter[sizeof refprinter - 1] = '\0';
    }
}

int win_emf_write_to_file(void *metafile, const char *path)
{
    unsigned char *bits = nullptr;
    UINT size;
    // Returns -2 without bytes, -1 when the file cannot be opened, -3 on a short write or failed
    // close, and 0 otherwise.
    if (emf_bytes((HENHMETAFILE)metafile, &bits, &size) != 0) return -2;
    FILE *f = kplat_fopen(path, "wb");
    if (!f) {
        klm_mem_free(&bits, "win_emf_write");
        return -1;
    }
    bool ok = fwrite(bits, 1, size, f) == size;
    /* A failing close can lose the buffered tail: that is a short write too. */
    if (fclose(f) != 0) ok = false;
    klm_mem_free(&bits, "win_emf_write");
    return ok ? 0 : -3;
}

int win_emf_write(void *metafile, FILE *stream)
{
    unsigned char *bits = nullptr;
    UINT size;
    if (emf_bytes((HENHMETAFILE)metafile, &bits, &size) != 0) return -1;
    bool ok = fwrite(bits, 1, size, stream) == size;
    klm_mem_free(&bits, "win_emf_write");
    return ok ? 0 : -2;
}

int win_emf_close(void *metafile, int from_clipboard)
{
    // A clipboard metafile belongs to the clipboard: only the clipboard is closed, and the
    // metafile is left alone.
    if (from_clipboard) return CloseClipboard() != 0;
    return DeleteEnhMetaFile((HENHMETAFILE)metafile) != 0;
}

int win_emf_write_prn(void *metafile, const char *printer, const char *output_file,
                      int32_t *left, int32_t *top, int32_t *right, int32_t *bottom)
{
    HENHMETAFILE emf = (HENHMETAFILE)metafile;
    double width = 0, height = 0;
    bool readable = picture_size(emf, &width, &height);
    // The printer is opened before the size is checked: -1 means no printer, -2 an unreadable
    // metafile or a failed print.
    HDC dc = CreateDCA("WINSPOOL", printer, nullptr, nullptr);
    if (!dc) return -1;
    if (!readable) {
        DeleteDC(dc);
        return -2;
    }
    double page_w = GetDeviceCaps(dc, HORZSIZE) * inch_per_mm;
    double page_h = GetDeviceCaps(dc, VERTSIZE) * inch_per_mm;
    printf("Page = %g x %g inches\n", page_w, page_h);
    double px = GetDeviceCaps(dc, HORZRES), py = GetDeviceCaps(dc, VERTRES);
    printf("EMF = %g x %g inches\n", width, height);

    // Equal margins centre the picture: a 6.5 inch picture on an 8.5 inch page leaves 1 inch on
    // each side.
    double mx = (page_w - width) * 0.5, my = (page_h - height) * 0.5;
    RECT r;
    // Inches become device pixels: 4800 pixels over 8 inches is 600 per inch, so a 1 inch margin
    // starts at pixel 600.
    r.left = (LONG)(px / page_w * mx);
    r.right = (LONG)(r.left + px / page_w * width);
    r.top = (LONG)(py / page_h * my);
    r.bottom = (LONG)(r.top + py / page_h * height);
    *left = (int32_t)(mx * 72 + 18);
    *right = (int32_t)(*left + width * 72);
    *top = (int32_t)(my * 72 + 18);
    *bottom = (int32_t)(*top + height * 72);

    // The caller's box is now in points, 72 per inch plus 18: a 1 inch margin and a 6.5 inch width
    // give left 90 and right 558.
    DOCINFOA doc;
    memset(&doc, 0, sizeof doc);
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Windows EMF file converted to Postscript";
    doc.lpszOutput = output_file;
    /* A document that did not start, or a page that was not finished, is a failure, not 0. */
    bool ok = StartDocA(dc, &doc) > 0;
    if (ok) {
        // The chain stops at the first failing step; any failure after StartDocA aborts the
        // document.
        ok = StartPage(dc) > 0 && PlayEnhMetaFile(dc, emf, &r) && EndPage(dc) > 0;
        if (ok) ok = EndDoc(dc) > 0;
        else AbortDoc(dc);
    }
    DeleteDC(dc);
    return ok ? 0 : -2;
}

int win_emf_into_emf(void *context, void *metafile, double x, double y, double scale)
{
    HDC dc = (HDC)context;
    double width, height;
    // x and y are inches from the context's printable origin, and scale multiplies only the size.
    if (!dc || !picture_size((HENHMETAFILE)metafile, &width, &height)) return -1;
    double page_w = GetDeviceCaps(dc, HORZSIZE) * inch_per_mm;
    double page_h = GetDeviceCaps(dc, VERTSIZE) * inch_per_mm;
    double px = GetDeviceCaps(dc, HORZRES), py = GetDeviceCaps(dc, VERTRES);
    /* Centring uses the unscaled size: a scaled picture grows from the centred corner. */
    if (x < -900) x = (page_w - width) * 0.5;
    // Centring example: a 10 inch page and a 4 inch picture put the top at 3 inches.
    if (y < -900) y = (page_h - height) * 0.5;
    RECT r;
    r.left = (LONG)(x * (px / page_w));
    r.right = (LONG)(r.left + width * scale * (px / page_w));
    r.top = (LONG)(y * (py / page_h));
    r.bottom = (LONG)(r.top + height * scale * (py / page_h));
    PlayEnhMetaFile(dc, (HENHMETAFILE)metafile, &r);
    return 0;
}
