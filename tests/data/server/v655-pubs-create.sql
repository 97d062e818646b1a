# What saving every table of v655-pubs.mdf sends under Standard Saving, derived by hand
# from the CREATE TABLE and CREATE INDEX statements of expected/pubs-instpubs.sql: the
# same columns in the same order, the same types (the user types id, tid and empid written
# as their base types varchar(11), varchar(6) and char(9), NOT NULL, while the type list is
# empty), nullability, identity, primary keys and indexes. Character columns carry the
# database's collation, Latin1_General_CI_AS. The key of jobs has the name the server gave
# it when the script ran (the script names none).
#
# No role comes first: the file's principals are dbo and a Windows user, which are users,
# and built-in roles.
create table [dbo].[authors] ([au_id] [id] NOT NULL,[au_lname] varchar(40) collate Latin1_General_CI_AS NOT NULL,[au_fname] varchar(20) collate Latin1_General_CI_AS NOT NULL,[phone] char(12) collate Latin1_General_CI_AS NOT NULL,[address] varchar(40) collate Latin1_General_CI_AS NULL,[city] varchar(20) collate Latin1_General_CI_AS NULL,[state] char(2) collate Latin1_General_CI_AS NULL,[zip] char(5) collate Latin1_General_CI_AS NULL,[contract] bit NOT NULL,CONSTRAINT [UPKCL_auidind] PRIMARY KEY CLUSTERED ( [au_id] ))
create index [aunmind] on [dbo].[authors] ([au_lname], [au_fname])
create table [dbo].[publishers] ([pub_id] char(4) collate Latin1_General_CI_AS NOT NULL,[pub_name] varchar(40) collate Latin1_General_CI_AS NULL,[city] varchar(20) collate Latin1_General_CI_AS NULL,[state] char(2) collate Latin1_General_CI_AS NULL,[country] varchar(30) collate Latin1_General_CI_AS NULL,CONSTRAINT [UPKCL_pubind] PRIMARY KEY CLUSTERED ( [pub_id] ))
create table [dbo].[titles] ([title_id] [tid] NOT NULL,[title] varchar(80) collate Latin1_General_CI_AS NOT NULL,[type] char(12) collate Latin1_General_CI_AS NOT NULL,[pub_id] char(4) collate Latin1_General_CI_AS NULL,[price] money NULL,[advance] money NULL,[royalty] int NULL,[ytd_sales] int NULL,[notes] varchar(200) collate Latin1_General_CI_AS NULL,[pubdate] datetime NOT NULL,CONSTRAINT [UPKCL_titleidind] PRIMARY KEY CLUSTERED ( [title_id] ))
create index [titleind] on [dbo].[titles] ([title])
create table [dbo].[titleauthor] ([au_id] [id] NOT NULL,[title_id] [tid] NOT NULL,[au_ord] tinyint NULL,[royaltyper] int NULL,CONSTRAINT [UPKCL_taind] PRIMARY KEY CLUSTERED ( [au_id] ,[title_id] ))
create index [auidind] on [dbo].[titleauthor] ([au_id])
create index [titleidind] on [dbo].[titleauthor] ([title_id])
create table [dbo].[stores] ([stor_id] char(4) collate Latin1_General_CI_AS NOT NULL,[stor_name] varchar(40) collate Latin1_General_CI_AS NULL,[stor_address] varchar(40) collate Latin1_General_CI_AS NULL,[city] varchar(20) collate Latin1_General_CI_AS NULL,[state] char(2) collate Latin1_General_CI_AS NULL,[zip] char(5) collate Latin1_General_CI_AS NULL,CONSTRAINT [UPK_storeid] PRIMARY KEY CLUSTERED ( [stor_id] ))
create table [dbo].[sales] ([stor_id] char(4) collate Latin1_General_CI_AS NOT NULL,[ord_num] varchar(20) collate Latin1_General_CI_AS NOT NULL,[ord_date] datetime NOT NULL,[qty] smallint NOT NULL,[payterms] varchar(12) collate Latin1_General_CI_AS NOT NULL,[title_id] [tid] NOT NULL,CONSTRAINT [UPKCL_sales] PRIMARY KEY CLUSTERED ( [stor_id] ,[ord_num] ,[title_id] ))
create index [titleidind] on [dbo].[sales] ([title_id])
create table [dbo].[roysched] ([title_id] [tid] NOT NULL,[lorange] int NULL,[hirange] int NULL,[royalty] int NULL)
create index [titleidind] on [dbo].[roysched] ([title_id])
create table [dbo].[discounts] ([discounttype] varchar(40) collate Latin1_General_CI_AS NOT NULL,[stor_id] char(4) collate Latin1_General_CI_AS NULL,[lowqty] smallint NULL,[highqty] smallint NULL,[discount] decimal(4,2) NOT NULL)
create table [dbo].[jobs] ([job_id] smallint IDENTITY(1 ,1 ) NOT NULL,[job_desc] varchar(50) collate Latin1_General_CI_AS NOT NULL,[min_lvl] tinyint NOT NULL,[max_lvl] tinyint NOT NULL,CONSTRAINT [PK__jobs__6E32B6A51A14E395] PRIMARY KEY CLUSTERED ( [job_id] ))
create table [dbo].[pub_info] ([pub_id] char(4) collate Latin1_General_CI_AS NOT NULL,[logo] image NULL,[pr_info] text collate Latin1_General_CI_AS NULL,CONSTRAINT [UPKCL_pubinfo] PRIMARY KEY CLUSTERED ( [pub_id] ))
create table [dbo].[employee] ([emp_id] [empid] NOT NULL,[fname] varchar(20) collate Latin1_General_CI_AS NOT NULL,[minit] char(1) collate Latin1_General_CI_AS NULL,[lname] varchar(30) collate Latin1_General_CI_AS NOT NULL,[job_id] smallint NOT NULL,[job_lvl] tinyint NULL,[pub_id] char(4) collate Latin1_General_CI_AS NOT NULL,[hire_date] datetime NOT NULL,CONSTRAINT [PK_emp_id] PRIMARY KEY NONCLUSTERED ( [emp_id] ))
create clustered index [employee_ind] on [dbo].[employee] ([lname], [fname], [minit])
