# What saving every table of v539-pubs.mdf (the 7.0/2000 layout) sends under Standard
# Saving, derived by hand from the CREATE TABLE and CREATE INDEX statements of
# expected/pubs-instpubs.sql: the same columns, types (the user types id, tid and empid as
# their base types while the type list is empty), nullability, identity, primary keys and
# indexes. Tables have no schema in this layout and keep the order of the catalogue. The
# database's collation (Chinese_PRC_CI_AS) is written on char and text columns only, as
# the 7.0/2000 column text does; the others take the new database's, which is the same.
# The key of jobs has the name the server gave it when the script ran.
create table [titleauthor] ([au_id] [id] NOT NULL,[title_id] [tid] NOT NULL,[au_ord] tinyint NULL,[royaltyper] int NULL,CONSTRAINT  [UPKCL_taind] PRIMARY KEY CLUSTERED ([au_id] ,[title_id] ));
Create nonclustered  index  [auidind] on [titleauthor] ([au_id]) 
Create nonclustered  index  [titleidind] on [titleauthor] ([title_id]) 
create table [stores] ([stor_id] char(4) collate Chinese_Prc_CI_AS NOT NULL,[stor_name] varchar(40) NULL,[stor_address] varchar(40) NULL,[city] varchar(20) NULL,[state] char(2) collate Chinese_Prc_CI_AS NULL,[zip] char(5) collate Chinese_Prc_CI_AS NULL,CONSTRAINT  [UPK_storeid] PRIMARY KEY CLUSTERED ([stor_id] ));
create table [sales] ([stor_id] char(4) collate Chinese_Prc_CI_AS NOT NULL,[ord_num] varchar(20) NOT NULL,[ord_date] datetime NOT NULL,[qty] smallint NOT NULL,[payterms] varchar(12) NOT NULL,[title_id] [tid] NOT NULL,CONSTRAINT  [UPKCL_sales] PRIMARY KEY CLUSTERED ([stor_id] ,[ord_num] ,[title_id] ));
Create nonclustered  index  [titleidind] on [sales] ([title_id]) 
create table [roysched] ([title_id] [tid] NOT NULL,[lorange] int NULL,[hirange] int NULL,[royalty] int NULL)
Create nonclustered  index  [titleidind] on [roysched] ([title_id]) 
create table [discounts] ([discounttype] varchar(40) NOT NULL,[stor_id] char(4) collate Chinese_Prc_CI_AS NULL,[lowqty] smallint NULL,[highqty] smallint NULL,[discount] decimal(4,2) NOT NULL)
create table [jobs] ([job_id] smallint IDENTITY(1 ,1 ) NOT NULL,[job_desc] varchar(50) NOT NULL,[min_lvl] tinyint NOT NULL,[max_lvl] tinyint NOT NULL,CONSTRAINT  [PK__jobs__117F9D94] PRIMARY KEY CLUSTERED ([job_id] ));
create table [pub_info] ([pub_id] char(4) collate Chinese_Prc_CI_AS NOT NULL,[logo] image NULL,[pr_info] text collate Chinese_Prc_CI_AS NULL,CONSTRAINT  [UPKCL_pubinfo] PRIMARY KEY CLUSTERED ([pub_id] ));
create table [employee] ([emp_id] [empid] NOT NULL,[fname] varchar(20) NOT NULL,[minit] char(1) collate Chinese_Prc_CI_AS NULL,[lname] varchar(30) NOT NULL,[job_id] smallint NOT NULL,[job_lvl] tinyint NULL,[pub_id] char(4) collate Chinese_Prc_CI_AS NOT NULL,[hire_date] datetime NOT NULL,CONSTRAINT  [PK_emp_id] PRIMARY KEY NONCLUSTERED ([emp_id] ));
Create clustered   index  [employee_ind] on [employee] ([lname], [fname], [minit]) 
create table [authors] ([au_id] [id] NOT NULL,[au_lname] varchar(40) NOT NULL,[au_fname] varchar(20) NOT NULL,[phone] char(12) collate Chinese_Prc_CI_AS NOT NULL,[address] varchar(40) NULL,[city] varchar(20) NULL,[state] char(2) collate Chinese_Prc_CI_AS NULL,[zip] char(5) collate Chinese_Prc_CI_AS NULL,[contract] bit NOT NULL,CONSTRAINT  [UPKCL_auidind] PRIMARY KEY CLUSTERED ([au_id] ));
Create nonclustered  index  [aunmind] on [authors] ([au_lname], [au_fname]) 
create table [publishers] ([pub_id] char(4) collate Chinese_Prc_CI_AS NOT NULL,[pub_name] varchar(40) NULL,[city] varchar(20) NULL,[state] char(2) collate Chinese_Prc_CI_AS NULL,[country] varchar(30) NULL,CONSTRAINT  [UPKCL_pubind] PRIMARY KEY CLUSTERED ([pub_id] ));
create table [titles] ([title_id] [tid] NOT NULL,[title] varchar(80) NOT NULL,[type] char(12) collate Chinese_Prc_CI_AS NOT NULL,[pub_id] char(4) collate Chinese_Prc_CI_AS NULL,[price] money NULL,[advance] money NULL,[royalty] int NULL,[ytd_sales] int NULL,[notes] varchar(200) NULL,[pubdate] datetime NOT NULL,CONSTRAINT  [UPKCL_titleidind] PRIMARY KEY CLUSTERED ([title_id] ));
Create nonclustered  index  [titleind] on [titles] ([title]) 

