#pragma once
#include "KDialog.h"
#include "KWindowBoundary.h"
#include "KNameMap.h"
#include "KRowPictures.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

class CKDialogAppeareaceDef;
class CKException;
class CKDialogSkinXmlConfig;
class CKCustomDrawToolTip;
class CKInstallConfig;
class CKSubclassWnd;
class CWizardFlow;
class CWizardWindow;

// The base of the wizard's child views, its program rows and its small prompts: a skinned dialog
// made from a template of the program's resources (no fixed system font; mirrored through the
// platform's mirrored layout). Views are modeless children of the main dialog; prompts run
// modally. Controls draw over the view's painted background; views subclass their own controls.
class CViewBase : public CKDialog<CViewBase>
{
public:
    // What the views share with the window that hosts them; made by whoever hosts the views (start-up,
    // the main dialog) and handed to every view it makes, and by a list view to its rows.
    struct Context
    {
        CKDialogAppeareaceDef* appearance = nullptr;
        CWizardFlow* flow = nullptr;
        CWizardWindow* window = nullptr;
        CKInstallConfig* config = nullptr;
        CKCustomDrawToolTip* tooltip = nullptr;
        HWND mainWindow = nullptr;
        // The wizard's help file in the language shown now (empty when there is none); asked each
        // time, since a language change may bring another file.
        std::function<std::wstring()> helpFile;
        // Shows a handler's error (the main dialog's error handler); logged only when unset.
        std::function<void(const CKException&)> reportError;
        // The pictures every program row shares.
        CRowPictures rowPictures;

        // Everything but the pictures, when the main dialog that filled it goes: nothing it handed
        // out outlives it.
        void ClearHost();
    };

    CViewBase(Context& context, int templateId, CNameMap map);
    ~CViewBase() override;

    void SetInstallConfig(CKInstallConfig* config) { m_config = config; }
    CKInstallConfig* GetInstallConfig() const { return m_config; }
    // A modeless child of parent; raises when the template or the window cannot be made.
    HWND Create(HWND parent);
    // Runs the dialog modally; the result the dialog ended with (-1 when it could not be made).
    INT_PTR DoModal(HWND parent);
    void Destroy();
    HWND GetItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    const CNameMap* GetNameMap() const override { return &m_map; }

    // Every live view, in construction order; destroyed views leave an empty entry.
    static std::vector<CViewBase*>& GetViews();

    // Fills the view from its data; the main dialog runs it after creating the view.
    virtual void Refresh() {}
    // The skin's fonts and texts again, after a language change.
    void ReapplySkin() { ApplySkin(); }

    Context& GetContext() const { return m_context; }
    // A text of the context's skin with every "\n" turned into a line feed; empty when missing.
    std::wstring GetString(const std::wstring& id) const;
    // The context's skin; null without an appearance.
    CKDialogSkinXmlConfig* GetSkin() const;
    // The same for those that are no view: a skin or an appearance they were handed (or null).
    static std::wstring SkinString(const CKDialogSkinXmlConfig* skin, const std::wstring& id);
    static CKDialogSkinXmlConfig* SkinOf(CKDialogAppeareaceDef* appearance);
    static bool IsRightToLeftLanguage(const std::wstring& code);

protected:
    BOOL OnInitDialog() override;
    // True when handled.
    virtual bool OnCommand(int id, int code, HWND control);
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Whether a control follows the mirrored layout (the item hook).
    virtual bool MirrorControl(int) const { return true; }

    // The form's background, and the fonts and texts of its controls from the skin, and the window
    // text from the form.
    void ApplySkin() override;
    // Keeps a skinned control alive as long as the view.
    template <class T> T* Subclass(int id)
    {
        auto control = std::make_unique<T>();
        T* raw = control.get();
        if (HWND wnd = GetItem(id))
            raw->SubclassWindow(wnd);
        m_controls.push_back(std::move(control));
        return raw;
    }
    void SetItemText(int id, const std::wstring& text);
    std::wstring GetItemText(int id) const;
    // The error of a handler: logged and shown through the error handler.
    void Report(const CKException& e) const;
    // A user action of the view, under the window code's one boundary: its error goes to Report.
    template <typename F> void Act(const wchar_t* name, F&& body) const
    {
        KWindowBoundary::Action(name, std::forward<F>(body), [this](const CKException& e) { Report(e); });
    }

    CKInstallConfig* m_config = nullptr;

private:
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnTemplateHeader(CKDialogTemplate& dialogTemplate) override;
    void OnTemplateItem(KDialogItemTemplate& item) override;

    Context& m_context;
    CNameMap m_map;
    std::vector<std::unique_ptr<CKSubclassWnd>> m_controls;
};
