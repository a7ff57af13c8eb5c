-- The plug-in's texts: its menu entries, dialogs and the messages it hands
-- to Selvarin in its receipts. Japanese, as Selvarin's own texts.

local M = {}

M.pluginName = "Selvarin"
M.startMenu = "Selvarin 自動連携を開始…"
M.stopMenu = "Selvarin 自動連携を停止"
M.importMenu = "Selvarin 選別記録を取り込む…"

M.folderPanelTitle = "Selvarinとの連携フォルダを選ぶ（このコンピュータ内）"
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
M.newerDocument = "新しい形式の選別記録です。同梱の最新プラグインに更新してください。"
M.newerControl = "新しい版のSelvarinからの連携です。同梱の最新プラグインに更新してください。"
M.missingDocument = "Selvarinの選別記録が見つかりません。自動で再試行します。"
M.changedPhoto = "写真を確認できません：%s。写真フォルダを確認してから、Selvarinで判定を送り直してください。"
M.unregisteredPhoto = "写真をLightroomに追加できません：%s"
M.catalogWrite = "Lightroomのカタログに書き込めません：%s"
M.readBack = "Lightroomに保存した判定を読み戻せません：%s"
M.collections = "コレクションを更新できません：%s"
M.keepCollection = "採用"
M.unreviewedCollection = "未確認"

return M
