-- The plug-in's texts: its menu entries, dialogs and the messages it hands
-- to Selvarin in its receipts. Japanese, as Selvarin's own texts.

local M = {}

M.pluginName = "Selvarin"
M.startMenu = "Selvarin 自動連携を開始…"
M.stopMenu = "Selvarin 自動連携を停止"
M.importMenu = "Selvarin 選別記録を取り込む…"
M.projectFolderMenu = "Selvarin 案件フォルダを選び直す…"

M.folderPanelTitle = "Selvarinとの連携フォルダを選ぶ（Selvarinで選んだ共有フォルダ）"
M.folderPanelMessage = "Selvarinで選んだ連携フォルダと同じフォルダを選んでください。"
M.missingMailbox = "連携フォルダにSelvarinの受け渡し先がありません。"
M.missingMailboxDetail = "Selvarinの「連携フォルダを選ぶ…」で同じフォルダを選んでから、もう一度開始してください。"
M.confirmCatalogTitle = "このカタログにSelvarinの判定を反映します"
M.confirmCatalogDetail =
    "反映先カタログ：%s\n\n以後は起動するたびに自動で再接続します。別のカタログを開いている間は反映しません。"
M.startButton = "開始"
M.cancelButton = "キャンセル"
M.started = "Selvarinの自動連携を開始しました。"
M.startedDetail = "Selvarinで案件を開いて選別すると、確定した判定がこのカタログに反映されます。"
M.stopped = "Selvarinの自動連携を停止しました。"
M.stoppedDetail = "再開するには「ライブラリ → プラグインエクストラ → Selvarin 自動連携を開始…」を選んでください。"

M.writeFailed = "連携フォルダに書き込めません。"

M.clockTitle = "コンピュータの時計がずれています。"
-- By the direction of this computer's clock against Selvarin's computer's.
M.clockDetail = {
    behind = "このコンピュータの時計が、Selvarinのコンピュータより%d秒以上遅れています。連携は続けます。" ..
        "必要な操作：両方のコンピュータで、時計を自動で合わせる設定にしてください。",
    ahead = "このコンピュータの時計が、Selvarinのコンピュータより%d秒以上進んでいます。連携は続けます。" ..
        "必要な操作：両方のコンピュータで、時計を自動で合わせる設定にしてください。",
}
M.writeFailedDetail = "%s\n\n連携フォルダへの書込みの権限と、共有・同期の状態を確認してください。自動で再試行します。"

M.projectFolderTitle = "Selvarinの案件「%s」の写真フォルダを選んでください"
M.projectFolderDetail =
    "Selvarinのコンピュータでの場所：%s\n\nこのコンピュータから見た同じフォルダ（共有フォルダや同期フォルダの中）を選んでください。" ..
        "選んだフォルダはこの案件の分として覚えます。「ライブラリ → プラグインエクストラ → Selvarin 案件フォルダを選び直す…」で変えられます。"
M.projectFolderPanelTitle = "案件「%s」の写真フォルダを選ぶ"
M.chooseButton = "フォルダを選ぶ…"
M.projectFolderSet = "案件フォルダを設定しました。"
M.projectFolderSetDetail = "次の連携から、%sの写真に反映します。"
M.noProjectYet = "まだSelvarinから案件を受け取っていません。"
M.noProjectYetDetail = "Selvarinで案件を開き、自動連携が始まってから選んでください。"

M.importPanelTitle = "Selvarinの選別記録を選ぶ"
M.importConfirm = "全%d枚の判定をこのカタログに反映します。"
M.importConfirmDetail = "反映先カタログ：%s\n写真は全て残します。更新するのは判定・フラグ・星だけです。"
M.importButton = "反映"
M.imported = "全%d枚の判定を反映しました。"
M.importedPreserved = "既存の評価%d項目を維持しました。"
M.importedSkipped = "カタログにない写真%d枚は追加していません。"
M.importFailed = "選別記録を取り込めませんでした。"
M.importBlocked =
    "Lightroomのカタログが書込み可能になりませんでした。処理の終了を待ってから、もう一度取り込んでください。"
M.unreadableFile = "選別記録のファイルを読み込めません。"

-- Messages handed to Selvarin ("ack.tsv" and "collections-ack.tsv").
M.unreadableDocument = "Selvarinの選別記録を読み取れません。Selvarinで最新の判定を送り直してください。"
M.newerDocument =
    "Selvarinがこのプラグインより新しい版で、選別記録の形式が新しくなっています。Selvarinの「設定」→「Lightroom連携」→" ..
        "「初回のプラグイン設定」の「プラグインを取り出す…」でプラグインを取り出し直し、Lightroomのプラグインマネージャーで追加し直してください。"
M.newerControl =
    "Selvarinがこのプラグインより新しい版です。Selvarinの「設定」→「Lightroom連携」→「初回のプラグイン設定」の" ..
        "「プラグインを取り出す…」でプラグインを取り出し直し、Lightroomのプラグインマネージャーで追加し直してください。"
M.missingDocument = "Selvarinの選別記録が見つかりません。自動で再試行します。"
M.changedPhoto = "写真を確認できません：%s。写真フォルダを確認してから、Selvarinで判定を送り直してください。"
M.unregisteredPhoto = "写真をLightroomに追加できません：%s"
M.projectFolderMissing =
    "この案件の写真フォルダが、Lightroomのコンピュータで決まっていません。Lightroomの「ライブラリ → プラグインエクストラ → " ..
        "Selvarin 案件フォルダを選び直す…」で、Selvarinと同じ案件フォルダを選んでください。"
M.missingPhotos =
    "Lightroomのコンピュータの案件フォルダ（%s）に写真%d枚が見つかりません：%s。Selvarinと同じ案件フォルダを選んだか、" ..
        "共有・同期が済んでいるかを確認してください。"
M.moreNames = "ほか%d枚"
M.catalogWrite = "Lightroomのカタログに書き込めません：%s"
M.readBack = "Lightroomに保存した判定を読み戻せません：%s"
M.collections = "コレクションを更新できません：%s"
M.keepCollection = "採用"
M.unreviewedCollection = "未確認"

return M
