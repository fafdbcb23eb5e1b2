#pragma once
#include "KFont.h"
#include "KImage.h"
#include "KNameMap.h"
#include "KXmlNode.h"
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

class CKDialogAppeareaceDef;
class CKFormAppearance;

// The skin file "SkinningConfig.xml": reads its tables once and answers texts, colours, fonts,
// pictures and the attributes of a dialog's controls with their fallbacks.
class CKDialogSkinXmlConfig
{
public:
    static const wchar_t* const FileName;         // "SkinningConfig.xml"
    static const wchar_t* const StateSuffixes[8]; // "n", "s", "r", "u", "d", "f", "fd", "rd"

    explicit CKDialogSkinXmlConfig(CKDialogAppeareaceDef& appearance);
    CKDialogSkinXmlConfig(const CKDialogSkinXmlConfig&) = delete;
    CKDialogSkinXmlConfig& operator=(const CKDialogSkinXmlConfig&) = delete;
    ~CKDialogSkinXmlConfig();

    // Reads "<folder>\SkinningConfig.xml" into the owned document and selects its string table; the
    // skin folder becomes folder. A file that cannot be read raises and leaves the document empty.
    void LoadFile(const std::wstring& folder);
    XmlNode& GetDocument() { return m_document; }
    void SetSkinFolder(const std::wstring& folder) { m_skinFolder = folder; }
    const std::wstring& GetSkinFolder() const { return m_skinFolder; }
    // The string table; LoadFile selects it, a caller with its own document may set it.
    void SetStringsNode(const XmlNode* strings) { m_strings = strings; }

    // Fonts, colours, images, the general form, the frame and caption pictures, the control pictures.
    void LoadSkin(const XmlNode* document);
    void LoadFonts();
    void LoadColors();
    void LoadDynImages();
    void LoadNonClient();
    void LoadControlImages();
    // The record of the map's form (null map: "general"), created on first use; the general record
    // when the form is not in the skin; null for a map without a form id.
    CKFormAppearance* LoadForm(const CNameMap* map);
    void ReloadFonts();

    std::optional<std::wstring> GetString(const std::wstring& id) const;
    // A skin text writes a line break as the two characters "\n": the text with real line feeds.
    static std::wstring UnescapeLineBreaks(std::wstring text);
    bool GetColor(const std::wstring& id, COLORREF& color, BYTE* opacity = nullptr) const;
    bool GetFont(const std::wstring& id, HFONT& font) const;
    // A loaded picture of the images table, or null.
    const CKImage* GetImage(const std::wstring& id) const;

    std::optional<std::wstring> GetControlAttribute(HWND control, const std::wstring& formId,
                                                    const CNameMap* map, const std::wstring& attribute) const;
    // The same for a control given by its id and type name (the seam the window overload uses).
    std::optional<std::wstring> GetControlAttribute(int controlId, const std::wstring& typeName,
                                                    const std::wstring& formId, const CNameMap* map,
                                                    const std::wstring& attribute) const;
    HFONT GetControlFont(HWND control, const CNameMap& map) const;
    HFONT GetControlFont(int controlId, const std::wstring& typeName, const CNameMap& map) const;
    std::optional<std::wstring> GetControlText(int controlId, const CNameMap& map) const;
    std::optional<std::wstring> GetFormText(const CNameMap& map) const;

    // The skin's type name of a control ("button", "check", "text", ...); empty when it has none.
    static std::wstring GetControlTypeName(HWND control);
    static std::wstring GetControlTypeName(const std::wstring& windowClass, DWORD style);

    std::wstring ResolveSkinPath(const std::wstring& path) const;
    // "<skin folder>\Resources\<name>.png".
    std::wstring GetFixedPicturePath(const std::wstring& name) const;
    // A control state picture by its file name ("button_n.png", "Prog_bar_full.png"), or null.
    // Null when the skin has no such picture or it cannot be decoded (logged once).
    const CKImage* GetControlImage(const std::wstring& fileName) const;

private:
    struct FontEntry
    {
        std::wstring id;
        std::unique_ptr<CKFont> font;
    };
    struct ColorEntry
    {
        std::wstring id;
        COLORREF color;
        BYTE opacity;
    };
    struct ImageEntry
    {
        std::wstring id;
        std::unique_ptr<CKImage> image;
    };

    class FolderFiles;
    const XmlNode* FormNode(const std::wstring& formId) const;
    void FillForm(CKFormAppearance& record, const XmlNode& form, const CNameMap* map);
    // Decodes the images table's pictures on the first read; under m_imagesLock.
    void FinishImages() const;
    void ApplyCaptionFont(CKFormAppearance& record);
    std::optional<std::wstring> ColorAttribute(const XmlNode& node, const wchar_t* name,
                                               COLORREF& color) const;

    CKDialogAppeareaceDef& m_appearance;
    XmlNode m_document;
    const XmlNode* m_root = nullptr;
    const XmlNode* m_strings = nullptr;
    std::wstring m_skinFolder;
    bool m_useLanguage = true;
    std::vector<FontEntry> m_fonts;
    std::vector<ColorEntry> m_colors;
    // The images table: ids and files until the first reader decodes them.
    mutable std::vector<ImageEntry> m_images;
    mutable std::vector<std::pair<std::wstring, std::wstring>> m_pendingImages;
    mutable std::mutex m_imagesLock;
    // Decoded on first use: a window shows few of the skin's control pictures, and decoding them
    // all would hold up the start.
    struct ControlImage
    {
        std::wstring name;
        std::wstring path;
        std::unique_ptr<CKImage> image;
        bool tried = false;
    };
    mutable std::vector<ControlImage> m_controlImages;
    mutable std::mutex m_controlImagesLock; // the decoded control pictures
};
