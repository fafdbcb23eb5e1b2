#pragma once
#include "KGdiHandle.h"
#include "KViewBase.h"
#include "KTextViewIds.h"
#include <functional>
#include <string>

struct IWebBrowser2;

// Views 2 to 4: the welcome, licence and NWA documents. They are shown in the platform's web
// browser control where it can render HTML; otherwise the same document is shown as readable text
// in a rich-edit control, so a licence is never an empty box.
class CTextView : public CViewBase
{
public:
    // The id of the text control that shows a document where no browser can.
    static const int TextControlId = IDC_TEXT_VIEW_TEXT;

    explicit CTextView(Context& context);
    ~CTextView() override;

    // Raises "Failed to open file." (1016) when the file does not exist; the view then keeps its
    // previous document.
    void LoadFile(const std::wstring& path);
    void PositionBrowser();
    static std::wstring ConvertFilenameToURL(const std::wstring& path);
    void SetScrollBar(bool on) { m_scrollBar = on; }

    bool UsesBrowser() const { return m_browser != nullptr; }
    HWND GetBrowserHost() const { return m_host; }
    HWND GetTextControl() const { return m_text; }
    // The document loaded last (absolute path).
    const std::wstring& GetDocument() const { return m_document; }
    // The rich-edit control's text.
    std::wstring GetShownText() const;

    // Whether the platform can render HTML: an HTML document object can be created. Tests replace it.
    static std::function<bool()>& HtmlAvailableProbe();

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    bool CreateBrowser();
    void CreateTextControl();
    void ShowAsText(const std::wstring& path);

    HWND m_host = nullptr;
    IWebBrowser2* m_browser = nullptr;
    HWND m_text = nullptr;
    bool m_scrollBar = true;
    bool m_oleInitialized = false;
    std::wstring m_document;
};
