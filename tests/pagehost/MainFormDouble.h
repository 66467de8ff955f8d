// A stand-in for the main window in the page host's tests: offers the main
// window's services the page windows call, holds the pages in an MDI area
// with a real tab strip, and records every call.
#pragma once
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "app/AppGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "uikit/cButtonBar.h"

#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

// Keeps the last state set for each button id. An id that was never set is absent from the map,
// which differs from one set to false.
class ToolbarDouble : public IToolbarButtons {
public:
    QMap<int, bool> enabled;
    QMap<int, bool> checked;
    void EnableButton(int id, bool enable) override { enabled[id] = enable; }
    void SetButtonChecked(int id, bool c) override { checked[id] = c; }
};

class MainFormDouble : public IMainForm {
public:
    // One request as the caller made it: the address before trimming or the about:blank default,
    // and the wanted tab position rather than the slot given out.
    struct NewPageCall {
        QString url;
        bool formGiven;
        int tabIndex;
    };

    MainFormDouble()
    {
        window.resize(1000, 760);
        auto* layout = new QVBoxLayout(&window);
        combo = new QComboBox(&window);
        combo->setEditable(true);
        search = new QComboBox(&window);
        search->setEditable(true);
        tabs = new cButtonBar(&window);
        tabs->IniMe();
        mdi = new QMdiArea(&window);
        progress = new QLabel(&window);
        progress->setFixedSize(100, 16);
        progress->hide();
        layout->addWidget(combo);
        layout->addWidget(search);
        layout->addWidget(tabs);
        layout->addWidget(mdi, 1);
        layout->addWidget(progress);
        window.show();
        // Registered last, once every widget that the services hand out exists.
        mainGlobals().gMainForm = this;
    }
    ~MainFormDouble() override
    {
        MainGlobals& g = mainGlobals();
        g.gIsExiting = true;
        // The pages go while this object is still the registered main form and its widgets still
        // exist. Slots without an entry, or whose form is already gone, are passed over.
        for (int i = 1; i <= kMaxPages; ++i)
            if (g.gPages[size_t(i)] && g.gPages[size_t(i)]->webForm)
                delete g.gPages[size_t(i)]->webForm->FrameWindow();
        g.gIsExiting = false;
        // Another main form may have registered since; its pointer is left alone.
        if (g.gMainForm == this)
            g.gMainForm = nullptr;
    }

    // ---- IMainForm ----
    int NewWebbrowser(const QString& newUrl, frmBrowser** nForm, bool& nNewWinodwInBack, bool nEnableNewInBack,
                      int nTabIndex, bool noNavigate) override
    {
        MainGlobals& g = mainGlobals();
        // Recorded ahead of the limit check, so refused requests appear in the list too.
        newPages.append({newUrl, nForm && *nForm, nTabIndex});
        // Slots start at 1, so 0 tells the caller that no page was opened; its form pointer and
        // background flag stay untouched.
        if (g.gPageCount >= kMaxPages) {
            ++limitMessages;
            return 0;
        }
        // A null nForm, or one pointing to a null form, gets a new form, which is handed back in
        // the second case. A form passed in is only placed, and loading it is left to the caller.
        frmBrowser* form = nForm ? *nForm : nullptr;
        const bool created = !form;
        QString url = newUrl.trimmed();
        if (url.isEmpty())
            url = QStringLiteral("about:blank");
        if (created) {
            form = new frmBrowser;
            form->Load();
            if (nForm)
                *nForm = form;
        }
        // Takes the lowest free slot, so with 1 and 3 in use the next page gets 2.
        int slot = 1;
        while (slot <= kMaxPages && g.gPages[size_t(slot)])
            ++slot;
        auto entry = std::make_shared<cLBrowser>();
        entry->IniMe(tabs, form);
        long position = nTabIndex;
        entry->TabBtn = tabs->Add(QString(), 0, slot, QString(), position);
        g.gPages[size_t(slot)] = entry;
        ++g.gPageCount;
        form->tagIndex = slot;
        // Adding and showing a subwindow can activate it, so the flag is up for exactly these
        // steps. The entry and tagIndex are already in place by then.
        g.gNoPageActivate = true;
        QMdiSubWindow* sub = mdi->addSubWindow(form);
        sub->resize(800, 600);
        sub->show();
        g.gNoPageActivate = false;
        // Without nEnableNewInBack the caller's background flag is overwritten from
        // gLockPresentWeb; with it, the caller's value stands.
        if (!nEnableNewInBack)
            nNewWinodwInBack = appGlobals().gLockPresentWeb == 1;
        if (!nNewWinodwInBack) {
            // The area may have activated the page while it was being placed.
            mdi->setActiveSubWindow(sub);
            // If the area did so, the call above changes nothing, so the page's activation step is
            // called directly.
            form->FormActive();
        }
        if (created && !noNavigate)
            form->Navigate(url, false, QString());
        return slot;
    }

    void UnloadBrowser(int slot) override
    {
        MainGlobals& g = mainGlobals();
        unloads.append(slot);
        if (slot < 1 || slot > kMaxPages || !g.gPages[size_t(slot)])
            return;
        // This copy keeps the entry alive after its slot is emptied. Emptying the slot before
        // closing means a nested call for the same slot returns at the check above and cannot
        // lower the count twice.
        std::shared_ptr<cLBrowser> entry = g.gPages[size_t(slot)];
        g.gPages[size_t(slot)].reset();
        --g.gPageCount;
        // The tab is removed by its own current index, which need not equal the slot number.
        if (entry->TabBtn)
            tabs->RemoveByIndex(entry->TabBtn->index);
        if (g.gActivePage == slot)
            g.gActivePage = 0;
        if (entry->webForm) {
            // close() delivers the close event before it returns, so the flag and the tag are in
            // place while the page handles it.
            g.gClosingPage = true;
            entry->Tag = QStringLiteral("ul");
            entry->webForm->FrameWindow()->close();
            g.gClosingPage = false;
        }
    }

    void CheckTab(int tabPosition) override { checkedTabs.append(tabPosition); }
    void ActiveMe() override {}
    QWidget* hMDIClient() override { return mdi; }
    QComboBox* cmbAdd() override { return combo; }
    QComboBox* cmbSearch() override { return search; }
    void LocationURLText(const QString& text) override
    {
        // While the address is being edited the call changes neither the box nor the list, so
        // locations holds only addresses that were put in the box.
        if (!mainGlobals().gAddressEditing) {
            combo->setEditText(text);
            locations.append(text);
        }
    }
    void ChangeCaption(QString& title) override
    {
        // The title is a reference, so the caller gets the trimmed text back as well.
        title = title.trimmed();
        captions.append(title);
    }
    void ChangeStatusText(const QString& text, int panel) override { statusTexts.append(text); }
    void DrawURLIco() override { ++urlIconDraws; }
    QWidget* Pct_progress() override { return progress; }
    QPixmap GetTrueIco(const QString&) override { return {}; }
    IToolbarButtons* m_cTbrMain() override { return &mainBar; }
    IToolbarButtons* m_cTbrSmall() override { return &smallBar; }
    void SetTbrBtnState_AutoPvntPop(int nValue) override { popupButton.append(nValue); }
    void UpdateButtonColor() override {}
    void PopPageRuleMenu(int, int) override {}
    SaveResult ApplyProxyChange() override { return SaveResult::Ok(); }

    // ---- helpers ----
    frmBrowser* page(int slot) const
    {
        // Gives null both for an empty slot and for an entry whose form is gone. Slots in use run
        // from 1 to kMaxPages.
        const auto& e = mainGlobals().gPages[size_t(slot)];
        return e ? e->webForm.data() : nullptr;
    }
    // The pointer is borrowed from the shared entry in gPages, so it should not be kept across an
    // unload.
    cLBrowser* entry(int slot) const { return mainGlobals().gPages[size_t(slot)].get(); }

    // Parent of the widgets below, which are deleted with it. Being declared first, it is
    // destroyed last among the members.
    QWidget window;
    QComboBox* combo = nullptr;
    QComboBox* search = nullptr;
    cButtonBar* tabs = nullptr;
    QMdiArea* mdi = nullptr;
    QLabel* progress = nullptr;
    ToolbarDouble mainBar;
    ToolbarDouble smallBar;

    // The records grow in call order and are not cleared here, so a test that wants one step's
    // calls compares sizes before and after.
    QList<NewPageCall> newPages;
    QList<int> unloads;
    QList<int> checkedTabs;
    QStringList locations;
    QStringList captions;
    QStringList statusTexts;
    QList<int> popupButton;
    int urlIconDraws = 0;
    int limitMessages = 0;
};
